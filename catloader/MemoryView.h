#pragma once

// MainView kept in plain members: the window's state without a toolkit. The
// command-line front runs the handlers on it; tests read and script it.

#include "MainView.h"
#include "ViewControls.h"

#include <QStringList>

#include <deque>
#include <functional>
#include <map>
#include <memory>

namespace catloader {

class MemoryEdit : public EditView {
public:
    QString value;
    QString text() const override { return value; }
    void setText(const QString& t) override { value = t; }
};

class MemoryChooser : public ChooserView {
public:
    QStringList items;
    int index = -1;
    QString shown;
    void clear() override {
        items.clear();
        index = -1;
    }
    void addItem(const QString& t) override { items.append(t); }
    int count() const override { return int(items.size()); }
    QString itemText(int i) const override { return i >= 0 && i < items.size() ? items[i] : QString(); }
    int currentIndex() const override { return index; }
    void setCurrentIndex(int i) override {
        index = i >= 0 && i < items.size() ? i : -1;
        if (index >= 0) shown = items[index];
    }
    QString editText() const override { return shown; }
};

class MemoryListBox : public ListBoxView {
public:
    QStringList items;
    int index = -1;
    void clear() override {
        items.clear();
        index = -1;
    }
    void addItem(const QString& t) override { items.append(t); }
    int count() const override { return int(items.size()); }
    QString item(int i) const override { return i >= 0 && i < items.size() ? items[i] : QString(); }
    int currentIndex() const override { return index; }
    void setCurrentIndex(int i) override { index = i >= 0 && i < items.size() ? i : -1; }
};

class MemoryLabel : public LabelView {
public:
    QString value;
    bool visible = true;
    QString text() const override { return value; }
    void setText(const QString& t) override { value = t; }
    bool isVisible() const override { return visible; }
    void setVisible(bool v) override { visible = v; }
};

class MemoryGroupBox : public GroupBoxView {
public:
    bool visible = false;
    bool isVisible() const override { return visible; }
    void setVisible(bool v) override { visible = v; }
};

class MemoryButton : public ButtonView {
public:
    bool enabled = true;
    bool isEnabled() const override { return enabled; }
    void setEnabled(bool e) override { enabled = e; }
};

class MemoryGrid : public GridView {
public:
    MemoryGrid(int columns = 8, int rows = 7) : columns_(columns), rows_(rows), cells_(columns * rows) {}
    int columnCount() const override { return columns_; }
    int rowCount() const override { return rows_; }
    QString cell(int c, int r) const override { return inside(c, r) ? cells_[r * columns_ + c] : QString(); }
    void setCell(int c, int r, const QString& t) override {
        if (inside(c, r)) cells_[r * columns_ + c] = t;
    }

private:
    bool inside(int c, int r) const { return c >= 0 && r >= 0 && c < columns_ && r < rows_; }
    int columns_, rows_;
    std::vector<QString> cells_;
};

// The progress dialog in memory. A test or the command line scripts Cancel
// and the check box, and may watch every update.
class MemoryProgress : public ProgressView {
public:
    bool open = false;
    int starts = 0;
    QString title;
    int done = 0, failed = 0, total = -1;
    // Cancel is pressed once `done` reaches this many rows (-1: never).
    int cancelAt = -1;
    bool hideRowErrors = false;
    // What the dialog says about a wait on the server ("" when none).
    QString waitText;
    std::function<void(const MemoryProgress&)> onUpdate;

    void start(const QString& t, int n) override {
        open = true;
        ++starts;
        title = t;
        waitText.clear();
        done = failed = 0;
        total = n;
        if (onUpdate) onUpdate(*this);
    }
    bool update(int d, int f, int n) override {
        done = d;
        failed = f;
        total = n;
        if (onUpdate) onUpdate(*this);
        return cancelAt < 0 || done < cancelAt;
    }
    bool waiting(const QString& text) override {
        waitText = text;
        if (onUpdate) onUpdate(*this);
        return cancelAt < 0 || done < cancelAt;
    }
    bool rowErrorsHidden() const override { return hideRowErrors; }
    void finish() override {
        open = false;
        if (onUpdate) onUpdate(*this);
    }
};

// One message box the handlers showed.
struct ShownBox {
    enum Kind { Box, Message, Error } kind;
    QString text;
    QString caption;
    zavron::BoxStyle style;
    QString details;      // a report's details (Message only)
    bool warning = false; // a report that says something was not done
};

// The window's state in the state the window starts in.
class MemoryView : public ViewControls<MemoryEdit, MemoryChooser, MemoryListBox, MemoryLabel, MemoryGroupBox,
                                       MemoryButton, MemoryGrid> {
public:
    MemoryView();

    // Answers for the next open dialogs and message boxes; when none is
    // queued the dialog is cancelled and a box answers Cancel (OK for boxes
    // that only have OK).
    std::deque<std::optional<QString>> dialogAnswers;
    std::deque<zavron::Answer> boxAnswers;
    // Every box shown, in order; `onBox` (when set) sees each as it is shown.
    std::vector<ShownBox> shown;
    std::function<void(const ShownBox&)> onBox;
    MemoryProgress progressDialog;
    ProgressView& progress() override { return progressDialog; }

    std::optional<QString> runOpenDialog() override;
    zavron::Answer messageBox(const QString& text, const QString& caption, zavron::BoxStyle style) override;
    void showMessage(const QString& text) override;
    void showReport(const QString& text, const QString& details, bool warning = false) override;
    void showError(const QString& text) override;
    // A question: recorded as a box, answered from questionAnswers (the
    // box's default button when none is left).
    zavron::Answer askBox(const zavron::Box& box) override;
    std::deque<zavron::Answer> questionAnswers;
    // Reviews shown, and the function that runs when one is.
    int reviewsShown = 0;
    std::function<void(const ReviewResult&)> onReview;
    void showReview(const ReviewResult& review) override {
        ++reviewsShown;
        if (onReview) onReview(review);
    }
    void processEvents() override {}

private:
    void record(ShownBox box);
};

} // namespace catloader
