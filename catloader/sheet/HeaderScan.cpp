// Header scan and column choice; the default lists from the database.

#include "Form.h"
#include "database/Statements.h"
#include "sheet/ColumnMap.h"
#include "sheet/FieldNames.h"
#include "sheet/HandlerWorkbook.h"
#include "sheet/HeaderLookup.h"
#include "sheet/RememberedChoices.h"
#include "sheet/reader/HeaderRow.h"

namespace catloader {

HandlerWorkbook Form::workbook(std::uint32_t maxRows) {
    return HandlerWorkbook(workbooks_, view_.E_File().text(), maxRows);
}

void Form::lookUpColumn(const HandlerWorkbook& book, Field field, const LookupRule& rule) {
    headerLookup(book, {view_.columnChooser(field).chosenText(), rule, state_.headerRow},
                 state_.columns[field], [this] { view_.processEvents(); });
}

namespace {
// Reads the first field of every row of a select, in the order the server
// returns them, into `items`. False when the begin refused (the connection is
// closed): the caller then stops.
bool readDefaults(Form& form, QStringList& items, const char* statement) {
    items.clear();
    const StepResult r = form.dbStep(tx::Reading, [&] {
        fbkit::Query& q = form.IBQuery2;
        sql::assign(q, {statement, {}});
        q.open();
        if (q.recordCount() > 0) {
            while (!q.eof()) {
                items << QString::fromStdString(q.field(0).asString());
                q.next();
            }
        }
    });
    return r != StepResult::Refused;
}

// Shows a default list in its chooser, the last item chosen.
void showDefaults(ChooserView& chooser, const QStringList& items) {
    chooser.clear();
    for (const QString& item : items)
        chooser.addItem(item);
    chooser.setCurrentIndex(chooser.count() - 1);
}
} // namespace

void Form::LoadDefaultLists() {
    // A refused begin leaves the unit chooser emptied and the warranty chooser
    // as it was.
    lastDefaultLists_ = {};
    view_.CB_Spr_Izm().clear();
    if (!readDefaults(*this, lastDefaultLists_.units, sql::SelectUnitNames)) return;
    showDefaults(view_.CB_Spr_Izm(), lastDefaultLists_.units);
    view_.CB_Spr_Warranty().clear();
    if (!readDefaults(*this, lastDefaultLists_.warranties, sql::SelectWarrantyNames)) return;
    showDefaults(view_.CB_Spr_Warranty(), lastDefaultLists_.warranties);
}

// Picks the workbook and offers its header row (from column 1 up to the first
// empty header cell) in the seven column choosers, then reloads the default
// lists and chooses again what was kept for the same headers. Cancelling the
// dialog only reloads the default lists.
void Form::B_SelectFileClick() {
    if (const std::optional<QString> path = view_.runOpenDialog()) {
        view_.E_File().setText(*path);
        scanWorkbook();
        return;
    }
    LoadDefaultLists();
}

void Form::scanWorkbook() {
    scanHeaderRow();
    LoadDefaultLists();
    restoreChoices();
    showStatus(lastHeaderScan_.status);
}

void Form::scanHeaderRow() {
    lastHeaderScan_ = {};
    // The lists no longer hold the earlier workbook's headers, so no column
    // number chosen for it may stay in force; they are emptied before the
    // new workbook opens, so a workbook that cannot be opened leaves no
    // header of the earlier one offered.
    for (ChooserView* c : view_.choosers())
        c->clear();
    state_.columns = ColumnMap();
    QStringList status;
    if (state_.autoHeaderRow) {
        // Only the rows searched are read, however long the sheet is.
        const HandlerWorkbook probe = workbook(sheet::kHeaderSearchRows);
        const std::optional<std::uint32_t> found = sheet::findHeaderRow(probe.book());
        state_.headerRow = found ? int(*found) : 1;
        status << (found ? QStringLiteral("Строка заголовков найдена: %1").arg(*found)
                         : QStringLiteral(
                               "Строка заголовков не найдена в первых %1 строках (нужны три текста без "
                               "чисел правее них): заголовки взяты из строки 1")
                               .arg(sheet::kHeaderSearchRows));
    }
    const HandlerWorkbook book = workbook(std::uint32_t(state_.headerRow)); // the header row is all it reads
    const std::int64_t last = book.book().maxColumn();
    for (std::int64_t c = 1; c <= last && !book.isEmpty(state_.headerRow, c); ++c) {
        view_.processEvents();
        const QString header = book.text(state_.headerRow, c);
        lastHeaderScan_.headers << header;
        for (const Field f : AllFields)
            view_.columnChooser(f).addItem(header);
    }
    // "Нет данных" is offered and selected in the optional choosers, and
    // their entries say so; the name chooser keeps no selection and no
    // column.
    for (const FieldInfo& f : FieldTable)
        if (f.optional) view_.columnChooser(f.field).addItem(NoData);
    for (const FieldInfo& f : FieldTable) {
        if (!f.optional) continue;
        ChooserView& chooser = view_.columnChooser(f.field);
        chooser.setCurrentIndex(chooser.count() - 1);
        state_.columns.set(f.field, 0);
    }
    lastHeaderScan_.scanned = true;
    lastHeaderScan_.file = view_.E_File().text();
    lastHeaderScan_.headerRow = state_.headerRow;
    lastHeaderScan_.status = status.join(QStringLiteral("; "));
}

bool Form::applyHeaderRow(const QString& text) {
    const std::optional<int> row = parseHeaderRow(text);
    if (!row) return false;
    state_.autoHeaderRow = *row == 0;
    if (*row != 0) state_.headerRow = *row;
    const QString item = *row == 0 ? AutoHeaderRow : QString::number(*row);
    ChooserView& chooser = view_.CB_HeaderRow();
    for (int i = 0; i < chooser.count(); ++i)
        if (chooser.itemText(i) == item && chooser.currentIndex() != i) chooser.setCurrentIndex(i);
    return true;
}

void Form::CB_HeaderRowChange() {
    const QString chosen = view_.CB_HeaderRow().chosenText();
    if (!applyHeaderRow(chosen)) return;
    saveHeaderRow(chosen);
    // The choosers offer the headers of the row chosen before: the workbook
    // scanned is scanned anew from the new row.
    if (lastHeaderScan_.scanned && !view_.E_File().text().isEmpty()) scanWorkbook();
}

void Form::showStatus(const QString& text) {
    view_.lblStatus().setText(text);
}

bool Form::chooseColumn(Field field, const QString& header) {
    ChooserView& chooser = view_.columnChooser(field);
    for (int i = 0; i < chooser.count(); ++i) {
        if (chooser.itemText(i) != header) continue;
        chooser.setCurrentIndex(i);
        // A change handler that fails shows its error as the operator's
        // choice would, and the next choice is still made.
        runHandler(view_, [&] { columnChange(field); });
        return true;
    }
    return false;
}

namespace {
// Chooses `text` in a default chooser when its list offers it.
bool chooseOffered(ChooserView& chooser, const QString& text) {
    for (int i = 0; i < chooser.count(); ++i) {
        if (chooser.itemText(i) == text) {
            chooser.setCurrentIndex(i);
            return true;
        }
    }
    return false;
}
} // namespace

void Form::restoreChoices() {
    if (!state_.restoreRemembered || !lastHeaderScan_.scanned || lastHeaderScan_.headers.isEmpty()) return;
    std::optional<RememberedChoices> kept;
    runHandler(view_, [&] { kept = loadChoices(lastHeaderScan_.headers); });
    if (!kept) return;
    int chosen = 0;
    for (const FieldInfo& f : FieldTable) {
        const auto it = kept->columns.find(f.field);
        // A header no longer in the row is skipped.
        if (it != kept->columns.end() && lastHeaderScan_.headers.contains(it->second) &&
            chooseColumn(f.field, it->second))
            ++chosen;
    }
    int defaults = 0;
    if (!kept->defaultUnit.isEmpty() && chooseOffered(view_.CB_Spr_Izm(), kept->defaultUnit)) ++defaults;
    if (!kept->defaultWarranty.isEmpty() && chooseOffered(view_.CB_Spr_Warranty(), kept->defaultWarranty))
        ++defaults;
    if (!kept->defaultGroup.isEmpty()) {
        // The group list is filled only by the group value list: the group
        // kept is offered as the one choice until then.
        ChooserView& group = view_.CB_SprGroup();
        if (!chooseOffered(group, kept->defaultGroup)) {
            group.addItem(kept->defaultGroup);
            group.setCurrentIndex(group.count() - 1);
        }
        ++defaults;
    }
    lastHeaderScan_.restored = true;
    const QString line =
        QStringLiteral("Колонки выбраны как при прошлой загрузке файла с теми же заголовками "
                       "(полей: %1, значений по умолчанию: %2)")
            .arg(chosen)
            .arg(defaults);
    lastHeaderScan_.status = lastHeaderScan_.status.isEmpty() ? line : lastHeaderScan_.status + "; " + line;
}

void Form::rememberChoices() {
    if (!lastHeaderScan_.scanned || lastHeaderScan_.headers.isEmpty() ||
        lastHeaderScan_.file != view_.E_File().text())
        return;
    RememberedChoices c;
    c.headers = lastHeaderScan_.headers;
    c.headerRow = lastHeaderScan_.headerRow;
    for (const Field f : AllFields)
        if (state_.columns[f] >= 1) c.columns[f] = view_.columnChooser(f).chosenText();
    c.defaultUnit = view_.CB_Spr_Izm().chosenText();
    c.defaultWarranty = view_.CB_Spr_Warranty().chosenText();
    c.defaultGroup = view_.CB_SprGroup().chosenText();
    saveChoices(c);
}

void Form::B_AutoFieldsClick() {
    lastAutoFields_ = {};
    if (!lastHeaderScan_.scanned) {
        lastAutoFields_.status = QStringLiteral("Колонки не подобраны: сначала выберите файл");
        showStatus(lastAutoFields_.status);
        return;
    }
    std::map<Field, QString> current;
    for (const Field f : AllFields)
        current[f] = view_.columnChooser(f).chosenText();
    const FieldMatches matches = matchFields(lastHeaderScan_.headers, current);
    QStringList done;
    for (const auto& [field, header] : matches.chosen) {
        if (chooseColumn(field, header)) {
            ++lastAutoFields_.chosen;
            done << QStringLiteral("%1 — «%2»").arg(QString::fromUtf8(fieldInfo(field).caption), header);
        }
    }
    QStringList left;
    for (const Field f : matches.ambiguous)
        left << QString::fromUtf8(fieldInfo(f).caption);
    QStringList parts;
    parts << (done.isEmpty() ? QStringLiteral("Подходящих заголовков не найдено")
                             : QStringLiteral("Подобраны колонки: ") + done.join(QStringLiteral(", ")));
    if (!left.isEmpty())
        parts << QStringLiteral("выберите сами (подходит несколько заголовков): ") +
                     left.join(QStringLiteral(", "));
    lastAutoFields_.status = parts.join(QStringLiteral("; "));
    showStatus(lastAutoFields_.status);
}

namespace {

// The reference group box that a column choice shows or hides.
struct ReferenceBox {
    Field field;
    GroupBoxView& (MainView::*box)();
    ButtonView& (MainView::*upload)();
};

constexpr ReferenceBox ReferenceBoxes[] = {
    {Field::Unit, &MainView::GroupBox1, &MainView::B_Upload_EdIzm},
    {Field::Warranty, &MainView::GroupBox2, &MainView::B_Upload_Warranty},
    {Field::Group, &MainView::GroupBox5, &MainView::B_LoadGroup},
};

} // namespace

// One column choice: the field's reference box follows the choice (a header
// shows it with its upload button disabled until the value list is built;
// "Нет данных" hides it), and the entry gets the chosen header's column.
void Form::columnChange(Field field) {
    const HandlerWorkbook book = workbook(std::uint32_t(state_.headerRow));
    for (const ReferenceBox& ref : ReferenceBoxes) {
        if (ref.field != field) continue;
        const bool header = view_.columnChooser(field).chosenText() != NoData;
        if (header)
            state_.referenceBoxes.insert(field);
        else
            state_.referenceBoxes.erase(field);
        (view_.*(ref.box))().setVisible(header);
        if (header) (view_.*(ref.upload))().setEnabled(false);
        // The note on duplicate values goes with the reference boxes: shown
        // while any of them is.
        view_.Label10().setVisible(!state_.referenceBoxes.empty());
    }
    // A chooser whose text the operator cleared or edited so that it selects
    // no item names no column: the entry says so, as before any choice.
    if (view_.columnChooser(field).currentIndex() < 0) {
        state_.columns.set(field, -1);
        return;
    }
    lookUpColumn(book, field, field == Field::Name ? lookup::ChangeName : lookup::ChangeField);
}

void Form::CB_naimChange() {
    columnChange(Field::Name);
}
void Form::CB_barcodeChange() {
    columnChange(Field::Barcode);
}
void Form::CB_izmChange() {
    columnChange(Field::Unit);
}
void Form::CB_warrantyChange() {
    columnChange(Field::Warranty);
}
void Form::CB_SKUChange() {
    columnChange(Field::Article);
}
void Form::CB_CommentChange() {
    columnChange(Field::Comment);
}
void Form::CB_groupChange() {
    columnChange(Field::Group);
}
void Form::CB_PriceChange() {
    columnChange(Field::Price);
}

} // namespace catloader
