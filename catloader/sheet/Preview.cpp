// Data check preview: the first six data rows as the tool reads them, with
// the seven column numbers determined anew.

#include "Form.h"
#include "sheet/ColumnMap.h"
#include "sheet/HandlerWorkbook.h"
#include "sheet/HeaderLookup.h"

namespace catloader {

namespace {
const char* const Titles[] = {"Наименование", "Штрихкод", "Ед. изм", "Гарантия", "Артикул", "Коментарий", "Группа"};
constexpr int DataRows = 6;
} // namespace

void Form::B_PreviewClick() {
    ChooserView& defaultWarranty = view_.CB_Spr_Warranty();
    if (defaultWarranty.currentIndex() < 0) {
        view_.showMessage("Не указан гарантийный срок по-умолчанию. Заполните хоть одну строку в справочнике "
                          "Гарантии в ZAVRON");
        return;
    }
    GridView& grid = view_.SG_preview();
    for (int r = 1; r <= DataRows; ++r)
        for (int c = 0; c < 7; ++c)
            grid.setCell(c, r, QString());
    for (int c = 0; c < 7; ++c)
        grid.setCell(c, 0, QString::fromUtf8(Titles[c]));

    // Row 1 holds the headers, rows 2 to 7 the data shown: nothing below is read.
    HandlerWorkbook book(view_, 1 + DataRows);
    headerLookup(view_, book, Field::Name, lookup::PreviewName);
    for (const Field f : {Field::Warranty, Field::Barcode, Field::Unit, Field::Article, Field::Comment, Field::Group})
        headerLookup(view_, book, f, lookup::PreviewField);

    const ColumnMap map(view_);
    if (map.name() < 1) {
        view_.showMessage("Не выбрана колонка с названием товара");
        return;
    }
    const QString unitDefault = view_.CB_Spr_Izm().chosenText();
    const QString warrantyDefault = defaultWarranty.chosenText();
    for (int r = 1; r <= DataRows; ++r) {
        const int w = r + 1;
        if (book.isEmpty(w, map.name()))
            break;
        grid.setCell(0, r, book.text(w, map.name()));
        grid.setCell(1, r, map.barcode() < 1 ? QStringLiteral("Генерируется") : book.text(w, map.barcode()));
        // Unit and warranty: nothing for "Нет данных", the default for an
        // empty cell.
        auto withDefault = [&](int column, int gridColumn, const QString& fallback) {
            if (column == 0)
                return;
            const sheet::CellValue v = book.cell(w, column);
            grid.setCell(gridColumn, r, sheet::isEmpty(v) ? fallback : book.text(v));
        };
        withDefault(map.unit(), 2, unitDefault);
        withDefault(map.warranty(), 3, warrantyDefault);
        if (map.article() >= 1)
            grid.setCell(4, r, book.text(w, map.article()));
        if (map.comment() >= 1)
            grid.setCell(5, r, book.text(w, map.comment()));
        if (map.group() != 0)
            grid.setCell(6, r, book.text(w, map.group()));
    }
}

} // namespace catloader
