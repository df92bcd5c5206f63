// Header scan and column choice; the default lists from the database.

#include "Form.h"
#include "database/Statements.h"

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

// Not built yet: the header scan and the column choice.
void Form::B_SelectFileClick() {}
void Form::CB_naimChange() {}
void Form::CB_barcodeChange() {}
void Form::CB_izmChange() {}
void Form::CB_warrantyChange() {}
void Form::CB_SKUChange() {}
void Form::CB_CommentChange() {}
void Form::CB_groupChange() {}

} // namespace catloader
