#pragma once

// What the handlers need of the main window, in toolkit-neutral terms. The Qt
// window (UMain) implements it over its widgets; the command-line front and
// the tests may use MemoryView, which keeps the same state in plain members.

#include "Results.h"
#include "sheet/ColumnMap.h"
#include "zui/Box.h"

#include <QString>

#include <optional>
#include <vector>

namespace catloader {

class EditView {
public:
    virtual ~EditView() = default;
    virtual QString text() const = 0;
    virtual void setText(const QString& text) = 0;
};

// A drop-down list with an editable text field.
class ChooserView {
public:
    virtual ~ChooserView() = default;
    // Empties the list; the text shown stays as it was, no item is selected.
    virtual void clear() = 0;
    virtual void addItem(const QString& text) = 0;
    virtual int count() const = 0;
    // The item text at a position; position -1 (or any out of range) gives "".
    virtual QString itemText(int index) const = 0;
    virtual int currentIndex() const = 0;
    // Selects an item (-1: none). A change made here is the program's own and
    // runs no change handler.
    virtual void setCurrentIndex(int index) = 0;
    // The text the chooser shows (typed or chosen).
    virtual QString editText() const = 0;
    // The text of the selected item; "" when none is selected.
    QString chosenText() const { return itemText(currentIndex()); }
};

class ListBoxView {
public:
    virtual ~ListBoxView() = default;
    virtual void clear() = 0;
    virtual void addItem(const QString& text) = 0;
    virtual int count() const = 0;
    virtual QString item(int index) const = 0;
    virtual int currentIndex() const = 0;
    virtual void setCurrentIndex(int index) = 0;
};

class LabelView {
public:
    virtual ~LabelView() = default;
    virtual QString text() const = 0;
    virtual void setText(const QString& text) = 0;
    virtual bool isVisible() const = 0;
    virtual void setVisible(bool visible) = 0;
};

class GroupBoxView {
public:
    virtual ~GroupBoxView() = default;
    virtual bool isVisible() const = 0;
    virtual void setVisible(bool visible) = 0;
};

class ButtonView {
public:
    virtual ~ButtonView() = default;
    virtual bool isEnabled() const = 0;
    virtual void setEnabled(bool enabled) = 0;
};

class GridView {
public:
    virtual ~GridView() = default;
    virtual int columnCount() const = 0;
    virtual int rowCount() const = 0;
    virtual QString cell(int column, int row) const = 0;
    virtual void setCell(int column, int row, const QString& text) = 0;
};

// The progress of a long row loop (an upload): a modal dialog with the rows
// done (and of how many, once known), the rows not loaded so far, a Cancel
// button and the check box "Не показывать ошибки по строкам". While it is
// open the window repaints but takes no other input, so no second upload can
// start.
class ProgressView {
public:
    virtual ~ProgressView() = default;
    // Opens the dialog; total is -1 while the number of rows is not known.
    virtual void start(const QString& title, int total) = 0;
    // Shows the counts and lets the window handle its pending messages.
    // Returns false once the operator has pressed Cancel.
    virtual bool update(int done, int failed, int total) = 0;
    // Shows, while a call waits on the server, how long it has waited (text
    // "" when it has not waited long enough to say so, or no longer waits)
    // and lets the window handle its pending messages. Returns false once
    // the operator has pressed Cancel.
    virtual bool waiting(const QString& text) = 0;
    // Whether the operator has ticked "Не показывать ошибки по строкам".
    virtual bool rowErrorsHidden() const = 0;
    // Closes the dialog.
    virtual void finish() = 0;
};

class MainView {
public:
    virtual ~MainView() = default;

    virtual EditView& E_DB() = 0;
    virtual EditView& edPAss() = 0;
    virtual EditView& E_File() = 0;

    virtual ChooserView& CB_naim() = 0;
    virtual ChooserView& CB_barcode() = 0;
    virtual ChooserView& CB_izm() = 0;
    virtual ChooserView& CB_warranty() = 0;
    virtual ChooserView& CB_SKU() = 0;
    virtual ChooserView& CB_Comment() = 0;
    virtual ChooserView& CB_group() = 0;
    virtual ChooserView& CB_Price() = 0;
    virtual ChooserView& CB_Spr_Izm() = 0;
    virtual ChooserView& CB_Spr_Warranty() = 0;
    virtual ChooserView& CB_SprGroup() = 0;
    // The header row: "1" to "50", or "авто" (not among choosers()).
    virtual ChooserView& CB_HeaderRow() = 0;
    // The column chooser of a field.
    virtual ChooserView& columnChooser(Field field) = 0;
    // Every chooser of the window, in the window's component order.
    virtual std::vector<ChooserView*> choosers() = 0;

    virtual ListBoxView& LB_Izm() = 0;
    virtual ListBoxView& LB_Warranty() = 0;
    virtual ListBoxView& LB_Group() = 0;

    virtual LabelView& Label10() = 0;
    virtual LabelView& lblSpecGroop() = 0;
    // The status line under the column choosers.
    virtual LabelView& lblStatus() = 0;

    virtual GroupBoxView& GroupBox1() = 0;
    virtual GroupBoxView& GroupBox2() = 0;
    virtual GroupBoxView& GroupBox5() = 0;

    virtual ButtonView& B_SelectFile() = 0;
    virtual ButtonView& B_Upload_EdIzm() = 0;
    virtual ButtonView& B_Upload_Warranty() = 0;
    virtual ButtonView& B_LoadGroup() = 0;

    virtual GridView& SG_preview() = 0;

    virtual ProgressView& progress() = 0;

    // The file-open dialog, modal: the chosen path, or nothing when cancelled.
    virtual std::optional<QString> runOpenDialog() = 0;
    // The message box owned by the window: text, caption, icon and buttons;
    // returns the answer.
    virtual zavron::Answer messageBox(const QString& text, const QString& caption,
                                      zavron::BoxStyle style) = 0;
    // A plain notice with an OK button, centred on the screen.
    virtual void showMessage(const QString& text) = 0;
    // The same notice with details that the operator can unfold (a report:
    // counts and one line per item); `warning`: something was not done, the
    // box carries the warning icon.
    virtual void showReport(const QString& text, const QString& details, bool warning = false) = 0;
    // The application's default error box: the error's text, error icon, OK.
    virtual void showError(const QString& text) = 0;
    // A question box as given (its default button included); returns the answer.
    virtual zavron::Answer askBox(const zavron::Box& box) = 0;
    // The review of a goods upload: its rows in a table the operator can
    // sort, filter and save.
    virtual void showReview(const ReviewResult& review) = 0;
    // Lets the window handle its pending messages (repaint, clicks).
    virtual void processEvents() = 0;
};

} // namespace catloader
