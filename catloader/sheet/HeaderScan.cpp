// Header scan and column choice; the default lists from the database.

#include "Form.h"
#include "database/Statements.h"
#include "sheet/ColumnMap.h"
#include "sheet/HandlerWorkbook.h"
#include "sheet/HeaderLookup.h"

namespace catloader {

namespace {
// Fills a default chooser with the first field of every row of a select, in
// the order the server returns them, and selects the last one. False when the
// begin refused (the connection is closed): the caller then stops.
bool fillDefaults(Form& form, ChooserView& chooser, const char* statement) {
    chooser.clear();
    const StepResult r = form.dbStep(tx::Reading, [&] {
        fbkit::Query& q = form.IBQuery2;
        sql::assign(q, {statement, {}});
        q.open();
        if (q.recordCount() > 0) {
            while (!q.eof()) {
                chooser.addItem(QString::fromStdString(q.field(0).asString()));
                q.next();
            }
        }
    });
    if (r == StepResult::Refused)
        return false;
    chooser.setCurrentIndex(chooser.count() - 1);
    return true;
}
} // namespace

void Form::LoadDefaultLists() {
    if (!fillDefaults(*this, view_.CB_Spr_Izm(), sql::SelectUnitNames))
        return;
    fillDefaults(*this, view_.CB_Spr_Warranty(), sql::SelectWarrantyNames);
}

// Picks the workbook and offers its header row (row 1, from column 1 up to
// the first empty header cell) in the seven column choosers, then reloads the
// default lists. Cancelling the dialog only reloads the default lists.
void Form::B_SelectFileClick() {
    if (const std::optional<QString> path = view_.runOpenDialog()) {
        view_.E_File().setText(*path);
        HandlerWorkbook book(view_, 1); // the header row is all it reads
        const ColumnMap map(view_);
        for (ChooserView* c : view_.choosers())
            c->clear();
        // The lists no longer hold the earlier workbook's headers, so no
        // column number chosen for it may stay in force.
        for (const Field f : AllFields)
            map.set(f, -1);
        const std::int64_t last = book.book().maxColumn();
        for (std::int64_t c = 1; c <= last && !book.isEmpty(1, c); ++c) {
            view_.processEvents();
            const QString header = book.text(1, c);
            for (const Field f : AllFields)
                map.chooser(f).addItem(header);
        }
        for (const Field f : AllFields) {
            if (f == Field::Name)
                continue;
            ChooserView& chooser = map.chooser(f);
            chooser.addItem(NoData);
        }
        book.close();
        // "Нет данных" is selected in the six optional choosers, and their
        // entries say so; the name chooser keeps no selection and no column.
        for (const Field f : AllFields) {
            if (f == Field::Name)
                continue;
            ChooserView& chooser = map.chooser(f);
            chooser.setCurrentIndex(chooser.count() - 1);
            map.set(f, 0);
        }
    }
    LoadDefaultLists();
}

namespace {

// The reference group box that a column choice shows or hides.
struct ReferenceBox {
    GroupBoxView& (MainView::*box)();
    ButtonView& (MainView::*upload)();
};

std::optional<ReferenceBox> referenceBox(Field f) {
    switch (f) {
    case Field::Unit: return ReferenceBox{&MainView::GroupBox1, &MainView::B_Upload_EdIzm};
    case Field::Warranty: return ReferenceBox{&MainView::GroupBox2, &MainView::B_Upload_Warranty};
    case Field::Group: return ReferenceBox{&MainView::GroupBox5, &MainView::B_LoadGroup};
    default: return std::nullopt;
    }
}

// One column choice: the field's reference box follows the choice (a header
// shows it with its upload button disabled until the value list is built;
// "Нет данных" hides it), and the entry gets the chosen header's column.
void columnChange(MainView& view, Field field) {
    HandlerWorkbook book(view, 1);
    const ColumnMap map(view);
    if (const auto ref = referenceBox(field)) {
        const bool header = map.chooser(field).chosenText() != NoData;
        (view.*(ref->box))().setVisible(header);
        if (header)
            (view.*(ref->upload))().setEnabled(false);
        // The note on duplicate values goes with the reference boxes: shown
        // while any of them is.
        view.Label10().setVisible(view.GroupBox1().isVisible() || view.GroupBox2().isVisible() ||
                                  view.GroupBox5().isVisible());
    }
    headerLookup(view, book, field, field == Field::Name ? lookup::ChangeName : lookup::ChangeField);
}

} // namespace

void Form::CB_naimChange() { columnChange(view_, Field::Name); }
void Form::CB_barcodeChange() { columnChange(view_, Field::Barcode); }
void Form::CB_izmChange() { columnChange(view_, Field::Unit); }
void Form::CB_warrantyChange() { columnChange(view_, Field::Warranty); }
void Form::CB_SKUChange() { columnChange(view_, Field::Article); }
void Form::CB_CommentChange() { columnChange(view_, Field::Comment); }
void Form::CB_groupChange() { columnChange(view_, Field::Group); }

} // namespace catloader
