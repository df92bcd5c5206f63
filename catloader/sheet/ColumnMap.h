#pragma once

// The fields of a goods record that a workbook column can fill, and the
// column chosen for each of them.
//
// Column values: 1 and more a workbook column, 0 the no-data item chosen, -1
// no column known. Readers take any value below 1 as "no column".

#include <QString>

#include <array>
#include <cstddef>

namespace catloader {

// The no-data item, the last item of the optional column choosers.
inline const QString NoData = QStringLiteral("Нет данных");

enum class Field { Name, Barcode, Unit, Warranty, Article, Comment, Group, Price };

// What the program knows of a field. A new field is one row here (in the
// order of the window's choosers), its value in Field, and its chooser.
struct FieldInfo {
    Field field;
    const char* key;     // its command-line option: --name, --barcode, ...
    const char* caption; // the caption beside its chooser
    bool optional;       // its chooser offers the no-data item
};

inline constexpr std::array<FieldInfo, 8> FieldTable{{
    {Field::Name, "name", "Наименование товара", false},
    {Field::Barcode, "barcode", "Штрихкод товара", true},
    {Field::Unit, "unit", "Единицы измерения", true},
    {Field::Warranty, "warranty", "Гарантийный срок", true},
    {Field::Article, "article", "Артикул товара", true},
    {Field::Comment, "comment", "Коментарий", true},
    {Field::Group, "group", "Группа товара", true},
    {Field::Price, "price", "Цена", true},
}};

inline constexpr std::size_t FieldCount = FieldTable.size();

inline constexpr std::array<Field, FieldCount> AllFields = [] {
    std::array<Field, FieldCount> fields{};
    for (std::size_t i = 0; i < FieldCount; ++i)
        fields[i] = FieldTable[i].field;
    return fields;
}();

constexpr const FieldInfo& fieldInfo(Field f) {
    for (const FieldInfo& info : FieldTable)
        if (info.field == f) return info;
    return FieldTable[0];
}

// The column of every field: a plain value, -1 in every entry at start.
class ColumnMap {
public:
    ColumnMap() { columns_.fill(-1); }

    int operator[](Field f) const { return columns_[index(f)]; }
    int& operator[](Field f) { return columns_[index(f)]; }
    void set(Field f, int column) { columns_[index(f)] = column; }

    int name() const { return (*this)[Field::Name]; }
    int barcode() const { return (*this)[Field::Barcode]; }
    int unit() const { return (*this)[Field::Unit]; }
    int warranty() const { return (*this)[Field::Warranty]; }
    int article() const { return (*this)[Field::Article]; }
    int comment() const { return (*this)[Field::Comment]; }
    int group() const { return (*this)[Field::Group]; }
    int price() const { return (*this)[Field::Price]; }

    bool operator==(const ColumnMap&) const = default;

private:
    static constexpr std::size_t index(Field f) {
        for (std::size_t i = 0; i < FieldCount; ++i)
            if (FieldTable[i].field == f) return i;
        return 0;
    }
    std::array<int, FieldCount> columns_;
};

} // namespace catloader
