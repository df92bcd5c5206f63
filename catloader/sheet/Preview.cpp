// Data check preview: the first six data rows as the tool reads them, with
// the column numbers determined anew.

#include "Form.h"
#include "sheet/ColumnMap.h"
#include "sheet/HandlerWorkbook.h"
#include "sheet/HeaderLookup.h"
#include "sheet/RowWalk.h"

namespace catloader {

namespace {
const char* const Titles[] = {"Наименование", "Штрихкод",   "Ед. изм", "Гарантия",
                              "Артикул",      "Коментарий", "Группа",  "Цена"};
constexpr int Columns = 8;
constexpr int DataRows = 6;

// The grid shows what the preview found so far, also when an error ends it:
// the titles, then the rows, each with the cells read before the error.
void showPreview(GridView& grid, const PreviewResult& p) {
    for (int c = 0; c < Columns; ++c)
        grid.setCell(c, 0, p.titles.value(c));
    for (int r = 1; r <= DataRows; ++r) {
        const QStringList row = r <= int(p.rows.size()) ? p.rows[size_t(r - 1)] : QStringList();
        for (int c = 0; c < Columns; ++c)
            grid.setCell(c, r, row.value(c));
    }
}
} // namespace

void Form::B_PreviewClick() {
    ChooserView& defaultWarranty = view_.CB_Spr_Warranty();
    lastPreview_ = {};
    PreviewResult& result = lastPreview_;
    if (defaultWarranty.currentIndex() < 0) {
        // Nothing else happens: the grid keeps what it showed.
        result.message =
            QStringLiteral("Не указан гарантийный срок по-умолчанию. Заполните хоть одну строку в "
                           "справочнике Гарантии в ZAVRON");
        view_.showMessage(result.message);
        return;
    }
    for (const char* t : Titles)
        result.titles << QString::fromUtf8(t);
    struct Show {
        GridView& grid;
        const PreviewResult& result;
        ~Show() { showPreview(grid, result); }
    } show{view_.SG_preview(), result};

    // The header row and the six data rows below it: nothing further is read.
    const HandlerWorkbook book = workbook(std::uint32_t(state_.firstDataRow() + DataRows - 1));
    lookUpColumn(book, Field::Name, lookup::PreviewName);
    for (const Field f : {Field::Warranty, Field::Barcode, Field::Unit, Field::Article, Field::Comment,
                          Field::Group, Field::Price})
        lookUpColumn(book, f, lookup::PreviewField);

    const ColumnMap& map = state_.columns;
    if (map.name() < 1) {
        result.message = QStringLiteral("Не выбрана колонка с названием товара");
        showPreview(view_.SG_preview(), result); // the titles stand before the box
        view_.showMessage(result.message);
        return;
    }
    const QString unitDefault = view_.CB_Spr_Izm().chosenText();
    const QString warrantyDefault = defaultWarranty.chosenText();
    for (int r = 0; r < DataRows; ++r) {
        const int w = state_.firstDataRow() + r;
        if (book.isEmpty(w, map.name())) {
            // The rows shown end here, as the upload's do: rows further down
            // that have a name are neither shown nor loaded, and the status
            // line says so. Counting them needs the whole sheet.
            result.namedBelow = countNamedBelow(workbook(), w, map.name());
            result.namedBelowLine =
                namedBelowLine(w, result.namedBelow, QStringLiteral("они не показаны и не будут загружены"));
            if (!result.namedBelowLine.isEmpty()) showStatus(result.namedBelowLine);
            break;
        }
        result.rows.push_back(QStringList(Columns, QString()));
        QStringList& row = result.rows.back();
        row[0] = book.text(w, map.name());
        row[1] = map.barcode() < 1 ? QStringLiteral("Генерируется") : book.text(w, map.barcode());
        // Unit and warranty: nothing for "Нет данных", the default for an
        // empty cell.
        auto withDefault = [&](int column, int gridColumn, const QString& fallback) {
            if (column == 0) return;
            const sheet::CellValue v = book.cell(w, column);
            row[gridColumn] = sheet::isEmpty(v) ? fallback : book.text(v);
        };
        withDefault(map.unit(), 2, unitDefault);
        withDefault(map.warranty(), 3, warrantyDefault);
        if (map.article() >= 1) row[4] = book.text(w, map.article());
        if (map.comment() >= 1) row[5] = book.text(w, map.comment());
        if (map.group() != 0) row[6] = book.text(w, map.group());
        if (map.price() >= 1) row[7] = book.text(w, map.price());
    }
}

} // namespace catloader
