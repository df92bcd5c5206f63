#pragma once

// The column chosen for each of the seven target fields of the import. The
// numbers live in the tags of the seven column choosers of the window, so the
// handlers meet in the controls; this view names the entries so that no
// handler does tag arithmetic.
//
// Values: 1 and more a workbook column, 0 the no-data item chosen, -1 no
// column known. Readers take any value below 1 as "no column".

#include "MainView.h"

#include <array>

namespace catloader {

// The no-data item, the last item of the six optional column choosers.
inline const QString NoData = QStringLiteral("Нет данных");

enum class Field { Name, Barcode, Unit, Warranty, Article, Comment, Group };

inline constexpr std::array<Field, 7> AllFields{Field::Name,    Field::Barcode, Field::Unit,   Field::Warranty,
                                                Field::Article, Field::Comment, Field::Group};

class ColumnMap {
public:
    explicit ColumnMap(MainView& view) : view_(view) {}

    ChooserView& chooser(Field f) const {
        switch (f) {
        case Field::Name: return view_.CB_naim();
        case Field::Barcode: return view_.CB_barcode();
        case Field::Unit: return view_.CB_izm();
        case Field::Warranty: return view_.CB_warranty();
        case Field::Article: return view_.CB_SKU();
        case Field::Comment: return view_.CB_Comment();
        case Field::Group: break;
        }
        return view_.CB_group();
    }
    int operator[](Field f) const { return chooser(f).tag(); }
    void set(Field f, int column) const { chooser(f).setTag(column); }

    int name() const { return (*this)[Field::Name]; }
    int barcode() const { return (*this)[Field::Barcode]; }
    int unit() const { return (*this)[Field::Unit]; }
    int warranty() const { return (*this)[Field::Warranty]; }
    int article() const { return (*this)[Field::Article]; }
    int comment() const { return (*this)[Field::Comment]; }
    int group() const { return (*this)[Field::Group]; }

private:
    MainView& view_;
};

} // namespace catloader
