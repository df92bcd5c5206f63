#pragma once

// MainView kept in plain members: the window's state without a toolkit. The
// command-line front runs the handlers on it; tests read and script it.

#include "MainView.h"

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
    int tagValue = 0;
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
        if (index >= 0)
            shown = items[index];
    }
    QString editText() const override { return shown; }
    int tag() const override { return tagValue; }
    void setTag(int t) override { tagValue = t; }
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
    MemoryGrid(int columns, int rows) : columns_(columns), rows_(rows), cells_(columns * rows) {}
    int columnCount() const override { return columns_; }
    int rowCount() const override { return rows_; }
    QString cell(int c, int r) const override { return inside(c, r) ? cells_[r * columns_ + c] : QString(); }
    void setCell(int c, int r, const QString& t) override {
        if (inside(c, r))
            cells_[r * columns_ + c] = t;
    }

private:
    bool inside(int c, int r) const { return c >= 0 && r >= 0 && c < columns_ && r < rows_; }
    int columns_, rows_;
    std::vector<QString> cells_;
};

// One message box the handlers showed.
struct ShownBox {
    enum Kind { Box, Message, Error } kind;
    QString text;
    QString caption;
    int flags = 0;
};

// The window's state in the state the window starts in.
class MemoryView : public MainView {
public:
    MemoryView();

    MemoryEdit e_DB, e_PAss, e_File;
    MemoryChooser cb_naim, cb_barcode, cb_izm, cb_warranty, cb_SKU, cb_Comment, cb_group;
    MemoryChooser cb_Spr_Izm, cb_Spr_Warranty, cb_SprGroup;
    MemoryListBox lb_Izm, lb_Warranty, lb_Group;
    MemoryLabel label10, lblSpecGroop_;
    MemoryGroupBox groupBox1, groupBox2, groupBox5;
    MemoryButton b_SelectFile, b_Upload_EdIzm, b_Upload_Warranty, b_LoadGroup;
    MemoryGrid sg_preview{7, 7};

    // Answers for the next open dialogs and message boxes; when none is
    // queued the dialog is cancelled and a box answers Cancel (OK for boxes
    // that only have OK).
    std::deque<std::optional<QString>> dialogAnswers;
    std::deque<int> boxAnswers;
    // Every box shown, in order; `onBox` (when set) sees each as it is shown.
    std::vector<ShownBox> shown;
    std::function<void(const ShownBox&)> onBox;

    EditView& E_DB() override { return e_DB; }
    EditView& edPAss() override { return e_PAss; }
    EditView& E_File() override { return e_File; }
    ChooserView& CB_naim() override { return cb_naim; }
    ChooserView& CB_barcode() override { return cb_barcode; }
    ChooserView& CB_izm() override { return cb_izm; }
    ChooserView& CB_warranty() override { return cb_warranty; }
    ChooserView& CB_SKU() override { return cb_SKU; }
    ChooserView& CB_Comment() override { return cb_Comment; }
    ChooserView& CB_group() override { return cb_group; }
    ChooserView& CB_Spr_Izm() override { return cb_Spr_Izm; }
    ChooserView& CB_Spr_Warranty() override { return cb_Spr_Warranty; }
    ChooserView& CB_SprGroup() override { return cb_SprGroup; }
    std::vector<ChooserView*> choosers() override;
    ListBoxView& LB_Izm() override { return lb_Izm; }
    ListBoxView& LB_Warranty() override { return lb_Warranty; }
    ListBoxView& LB_Group() override { return lb_Group; }
    LabelView& Label10() override { return label10; }
    LabelView& lblSpecGroop() override { return lblSpecGroop_; }
    GroupBoxView& GroupBox1() override { return groupBox1; }
    GroupBoxView& GroupBox2() override { return groupBox2; }
    GroupBoxView& GroupBox5() override { return groupBox5; }
    ButtonView& B_SelectFile() override { return b_SelectFile; }
    ButtonView& B_Upload_EdIzm() override { return b_Upload_EdIzm; }
    ButtonView& B_Upload_Warranty() override { return b_Upload_Warranty; }
    ButtonView& B_LoadGroup() override { return b_LoadGroup; }
    GridView& SG_preview() override { return sg_preview; }

    std::optional<QString> runOpenDialog() override;
    int messageBox(const QString& text, const QString& caption, int flags) override;
    void showMessage(const QString& text) override;
    void showError(const QString& text) override;
    void processEvents() override {}

private:
    void record(ShownBox box);
};

} // namespace catloader
