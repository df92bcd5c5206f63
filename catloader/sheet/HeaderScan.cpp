// Header scan and column choice; the default lists from the database.

#include "Form.h"
#include "database/Statements.h"
#include "sheet/ColumnMap.h"
#include "sheet/HandlerWorkbook.h"
#include "sheet/HeaderLookup.h"

namespace catloader {

HandlerWorkbook Form::workbook(std::uint32_t maxRows) {
    return HandlerWorkbook(workbooks_, view_.E_File().text(), maxRows);
}

void Form::lookUpColumn(const HandlerWorkbook& book, Field field, const LookupRule& rule) {
    headerLookup(book, {view_.columnChooser(field).chosenText(), rule, state_.headerRow}, state_.columns[field],
                 [this] { view_.processEvents(); });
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
    if (!readDefaults(*this, lastDefaultLists_.units, sql::SelectUnitNames))
        return;
    showDefaults(view_.CB_Spr_Izm(), lastDefaultLists_.units);
    view_.CB_Spr_Warranty().clear();
    if (!readDefaults(*this, lastDefaultLists_.warranties, sql::SelectWarrantyNames))
        return;
    showDefaults(view_.CB_Spr_Warranty(), lastDefaultLists_.warranties);
}

// Picks the workbook and offers its header row (from column 1 up to the first
// empty header cell) in the seven column choosers, then reloads the default
// lists. Cancelling the dialog only reloads the default lists.
void Form::B_SelectFileClick() {
    if (const std::optional<QString> path = view_.runOpenDialog()) {
        view_.E_File().setText(*path);
        lastHeaderScan_ = {};
        const HandlerWorkbook book = workbook(std::uint32_t(state_.headerRow)); // the header row is all it reads
        for (ChooserView* c : view_.choosers())
            c->clear();
        // The lists no longer hold the earlier workbook's headers, so no
        // column number chosen for it may stay in force.
        state_.columns = ColumnMap();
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
            if (f.optional)
                view_.columnChooser(f.field).addItem(NoData);
        for (const FieldInfo& f : FieldTable) {
            if (!f.optional)
                continue;
            ChooserView& chooser = view_.columnChooser(f.field);
            chooser.setCurrentIndex(chooser.count() - 1);
            state_.columns.set(f.field, 0);
        }
        lastHeaderScan_.scanned = true;
    }
    LoadDefaultLists();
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
        if (ref.field != field)
            continue;
        const bool header = view_.columnChooser(field).chosenText() != NoData;
        if (header)
            state_.referenceBoxes.insert(field);
        else
            state_.referenceBoxes.erase(field);
        (view_.*(ref.box))().setVisible(header);
        if (header)
            (view_.*(ref.upload))().setEnabled(false);
        // The note on duplicate values goes with the reference boxes: shown
        // while any of them is.
        view_.Label10().setVisible(!state_.referenceBoxes.empty());
    }
    lookUpColumn(book, field, field == Field::Name ? lookup::ChangeName : lookup::ChangeField);
}

void Form::CB_naimChange() { columnChange(Field::Name); }
void Form::CB_barcodeChange() { columnChange(Field::Barcode); }
void Form::CB_izmChange() { columnChange(Field::Unit); }
void Form::CB_warrantyChange() { columnChange(Field::Warranty); }
void Form::CB_SKUChange() { columnChange(Field::Article); }
void Form::CB_CommentChange() { columnChange(Field::Comment); }
void Form::CB_groupChange() { columnChange(Field::Group); }
void Form::CB_PriceChange() { columnChange(Field::Price); }

} // namespace catloader
