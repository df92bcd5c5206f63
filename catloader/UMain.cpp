#include "UMain.h"

#include "ViewControls.h"

#include "database/ConnectSettings.h"
#include "review/XlsxTable.h"
#include "zui/MainWindow.h"
#include "zui/MessageBox.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGroupBox>
#include <QHeaderView>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QResizeEvent>
#include <QSettings>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <exception>
#include <memory>
#include <numeric>
#include <vector>

namespace catloader {

// ---------------------------------------------------------------------------
// Replaceable boxes.

namespace ui {

namespace {
OpenFileFunction& openFileFn() {
    static OpenFileFunction f;
    return f;
}
SaveFileFunction& saveFileFn() {
    static SaveFileFunction f;
    return f;
}
// Where the window keeps the folder of the last workbook picked: beside the
// connection settings, in a group of its own.
std::unique_ptr<QSettings> windowSettings() {
    return std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope, "ZAVRON", "ZAVRONv2");
}
constexpr const char* kLastFolderKey = "Import/LastFolder";
HandlerObserver& observerFn() {
    static HandlerObserver f;
    return f;
}
} // namespace

void setOpenFileFunction(OpenFileFunction f) {
    openFileFn() = std::move(f);
}
void setSaveFileFunction(SaveFileFunction f) {
    saveFileFn() = std::move(f);
}
void setHandlerObserver(HandlerObserver f) {
    observerFn() = std::move(f);
}

std::optional<QString> openFile(QWidget* owner) {
    return openFileFn() ? openFileFn()(owner) : defaultOpenFile(owner);
}

std::optional<QString> saveFile(QWidget* owner, const QString& suggestedName) {
    return saveFileFn() ? saveFileFn()(owner, suggestedName) : defaultSaveFile(owner, suggestedName);
}

QStringList openFileFilters() {
    return {QStringLiteral("Книги (*.xlsx *.xlsm *.xls *.ods)"), QStringLiteral("Текст (*.csv *.txt)"),
            QStringLiteral("Все файлы (*)")};
}

QString lastFolder() {
    const QString folder = windowSettings()->value(kLastFolderKey).toString();
    return !folder.isEmpty() && QFileInfo(folder).isDir() ? folder : QString();
}

void keepLastFolder(const QString& pickedFile) {
    const QString folder = QFileInfo(pickedFile).absolutePath();
    if (!folder.isEmpty()) windowSettings()->setValue(kLastFolderKey, folder);
}

std::optional<QString> defaultOpenFile(QWidget* owner) {
    const QString path = QFileDialog::getOpenFileName(owner, QString(), lastFolder(),
                                                      openFileFilters().join(QStringLiteral(";;")));
    if (path.isEmpty()) return std::nullopt;
    return path;
}

std::optional<QString> defaultSaveFile(QWidget* owner, const QString& suggestedName) {
    const QString start =
        QDir(lastFolder().isEmpty() ? QDir::homePath() : lastFolder()).filePath(suggestedName);
    // The review is saved as a workbook, the reports as text.
    const bool workbook = suggestedName.endsWith(QLatin1String(".xlsx"), Qt::CaseInsensitive);
    const QString path = QFileDialog::getSaveFileName(
        owner, workbook ? QStringLiteral("Сохранить проверку") : QStringLiteral("Сохранить отчёт"), start,
        workbook ? QStringLiteral("Книга Excel (*.xlsx)") : QStringLiteral("Текст (*.txt);;Все файлы (*)"));
    if (path.isEmpty()) return std::nullopt;
    return path;
}

bool saveReport(const QString& path, const QString& text, const QString& details) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text)) return false;
    const QByteArray bytes = (zavron::displayText(text) + QStringLiteral("\n\n") +
                              zavron::displayText(details) + QStringLiteral("\n"))
                                 .toUtf8();
    return file.write(bytes) == bytes.size() && file.flush();
}

namespace {

// The button "Сохранить отчёт…" of a report box: asks where, writes the
// report there, and says so when the file cannot be written.
zavron::Box::Action saveAction(QWidget* owner, const QString& text, const QString& details) {
    return {QStringLiteral("Сохранить отчёт…"), [owner, text, details] {
                const std::optional<QString> path = saveFile(owner, QStringLiteral("Отчёт о загрузке.txt"));
                if (!path) return;
                if (!saveReport(*path, text, details))
                    zavron::showBox(owner,
                                    zavron::errorBox(QStringLiteral("Не удалось сохранить отчёт в файл %1")
                                                         .arg(QDir::toNativeSeparators(*path))));
            }};
}

} // namespace

zavron::Box uploadReportBox(const UploadReport& report, QWidget* owner) {
    QString text = report.title();
    const bool warn = !report.notLoaded.empty();
    if (warn) {
        const bool ended =
            text.endsWith(QChar('.')) || text.endsWith(QChar(0x2026)) || text.endsWith(QChar('!'));
        text += QStringLiteral("%1 Загружено: %2, не загружено: %3")
                    .arg(ended ? QString() : QStringLiteral("."))
                    .arg(report.loaded)
                    .arg(report.notLoaded.size());
    }
    zavron::Box box = zavron::notice(text, report.details());
    if (warn) box.style = {zavron::Icon::Warning, zavron::Buttons::Ok};
    box.actions.push_back(saveAction(owner, box.text, box.details));
    return box;
}

// A report other than the goods upload's (a reference upload's summary).
zavron::Box reportBox(const QString& text, const QString& details, bool warning, QWidget* owner) {
    zavron::Box box = zavron::notice(text, details);
    if (warning) box.style = {zavron::Icon::Warning, zavron::Buttons::Ok};
    if (!details.isEmpty()) box.actions.push_back(saveAction(owner, text, details));
    return box;
}

} // namespace ui

// ---------------------------------------------------------------------------
// MainView over the widgets.

namespace {

// The tab position of a control within its container.
constexpr const char* kTabOrder = "TabOrder";

// An explicit hide/disable of the control itself (not of its window), as the
// handlers set and read it.
bool shownFlag(const QWidget* w) {
    return !w->isHidden();
}
bool enabledFlag(const QWidget* w) {
    return !w->testAttribute(Qt::WA_ForceDisabled);
}

class EditAdapter : public EditView {
public:
    QLineEdit* w = nullptr;
    QString text() const override { return w->text(); }
    void setText(const QString& t) override { w->setText(t); }
};

class ChooserAdapter : public ChooserView {
public:
    QComboBox* w = nullptr;

    void clear() override {
        const QString shown = w->currentText();
        w->clear();
        keepShown(shown);
    }
    void addItem(const QString& t) override {
        // Qt selects the first item added to an empty list; here adding never
        // changes the selection.
        const int index = w->currentIndex();
        const QString shown = w->currentText();
        w->addItem(t);
        if (w->currentIndex() != index) {
            w->setCurrentIndex(index);
            keepShown(shown);
        }
    }
    int count() const override { return w->count(); }
    QString itemText(int i) const override { return i >= 0 && i < w->count() ? w->itemText(i) : QString(); }
    int currentIndex() const override { return w->currentIndex(); }
    void setCurrentIndex(int i) override { w->setCurrentIndex(i >= 0 && i < w->count() ? i : -1); }
    QString editText() const override { return w->currentText(); }

private:
    void keepShown(const QString& shown) {
        if (w->lineEdit() && w->lineEdit()->text() != shown) w->lineEdit()->setText(shown);
    }
};

class ListBoxAdapter : public ListBoxView {
public:
    QListWidget* w = nullptr;
    void clear() override { w->clear(); }
    void addItem(const QString& t) override { w->addItem(t); }
    int count() const override { return w->count(); }
    QString item(int i) const override { return i >= 0 && i < w->count() ? w->item(i)->text() : QString(); }
    // The selected item, not merely the one with the focus frame.
    int currentIndex() const override {
        const QList<QListWidgetItem*> selected = w->selectedItems();
        return selected.isEmpty() ? -1 : w->row(selected.front());
    }
    void setCurrentIndex(int i) override {
        if (i >= 0 && i < w->count()) {
            w->setCurrentRow(i, QItemSelectionModel::ClearAndSelect);
        } else {
            w->clearSelection();
            w->setCurrentItem(nullptr);
        }
    }
};

class LabelAdapter : public LabelView {
public:
    QLabel* w = nullptr;
    QString text() const override { return w->text(); }
    void setText(const QString& t) override { w->setText(t); }
    bool isVisible() const override { return shownFlag(w); }
    void setVisible(bool v) override { w->setVisible(v); }
};

class GroupBoxAdapter : public GroupBoxView {
public:
    QGroupBox* w = nullptr;
    bool isVisible() const override { return shownFlag(w); }
    void setVisible(bool v) override { w->setVisible(v); }
};

class ButtonAdapter : public ButtonView {
public:
    QPushButton* w = nullptr;
    bool isEnabled() const override { return enabledFlag(w); }
    void setEnabled(bool e) override { w->setEnabled(e); }
};

// The grid's first row is the table's horizontal header (a fixed row that
// stays in view); rows 1 to 6 are the table's rows 0 to 5.
class GridAdapter : public GridView {
public:
    QTableWidget* w = nullptr;
    int columnCount() const override { return w->columnCount(); }
    int rowCount() const override { return w->rowCount() + 1; }
    QString cell(int c, int r) const override {
        if (!inside(c, r)) return {};
        const QTableWidgetItem* it = r == 0 ? w->horizontalHeaderItem(c) : w->item(r - 1, c);
        return it ? it->text() : QString();
    }
    void setCell(int c, int r, const QString& t) override {
        if (!inside(c, r)) return;
        if (r == 0) {
            w->horizontalHeaderItem(c)->setText(t);
            return;
        }
        if (QTableWidgetItem* it = w->item(r - 1, c))
            it->setText(t);
        else
            w->setItem(r - 1, c, new QTableWidgetItem(t));
    }

private:
    bool inside(int c, int r) const { return c >= 0 && r >= 0 && c < columnCount() && r < rowCount(); }
};

} // namespace

// The progress dialog of an upload: modal for the whole program, so the
// window repaints behind it but takes no input and no second upload can
// start. The row loop runs on this thread and hands the dialog its pending
// messages (a repaint, a click on Cancel, the check box) at each update, at
// most every few hundredths of a second.
class ProgressDialog : public ProgressView {
public:
    explicit ProgressDialog(QWidget* window) : window_(window) {}

    void start(const QString& title, int total) override {
        cancelled_ = false;
        dialog_ = std::make_unique<QDialog>(window_);
        dialog_->setObjectName(QStringLiteral("UploadProgress"));
        dialog_->setWindowTitle(title);
        dialog_->setWindowModality(Qt::ApplicationModal);
        // Closing the dialog is a Cancel.
        QObject::connect(dialog_.get(), &QDialog::rejected, [this] { cancelled_ = true; });
        auto* layout = new QVBoxLayout(dialog_.get());
        rows_ = new QLabel(dialog_.get());
        rows_->setObjectName(QStringLiteral("Rows"));
        failed_ = new QLabel(dialog_.get());
        failed_->setObjectName(QStringLiteral("NotLoaded"));
        // "Нет ответа от сервера, N с" while a call waits on the server.
        wait_ = new QLabel(dialog_.get());
        wait_->setObjectName(QStringLiteral("Waiting"));
        wait_->hide();
        bar_ = new QProgressBar(dialog_.get());
        hide_ = new QCheckBox(QStringLiteral("Не показывать ошибки по строкам"), dialog_.get());
        hide_->setObjectName(QStringLiteral("HideRowErrors"));
        auto* cancel = new QPushButton(QStringLiteral("Отмена"), dialog_.get());
        cancel->setObjectName(QStringLiteral("Cancel"));
        QObject::connect(cancel, &QPushButton::clicked, [this] { cancelled_ = true; });
        layout->addWidget(rows_);
        layout->addWidget(failed_);
        layout->addWidget(wait_);
        layout->addWidget(bar_);
        layout->addWidget(hide_);
        layout->addWidget(cancel, 0, Qt::AlignRight);
        dialog_->setMinimumWidth(360);
        show(0, 0, total);
        dialog_->show();
        QCoreApplication::processEvents();
        shownAt_.start();
    }

    bool update(int done, int failed, int total) override {
        if (dialog_ && shownAt_.elapsed() >= kIntervalMs) {
            show(done, failed, total);
            QCoreApplication::processEvents();
            shownAt_.start();
        }
        return !cancelled_;
    }

    bool waiting(const QString& text) override {
        if (wait_ && wait_->text() != text) {
            wait_->setText(text);
            wait_->setVisible(!text.isEmpty());
        }
        QCoreApplication::processEvents();
        return !cancelled_;
    }

    bool rowErrorsHidden() const override { return hide_ && hide_->isChecked(); }
    bool isOpen() const { return dialog_ != nullptr; }
    // The row boxes switched off from a row's own error box: the same as
    // ticking the dialog's check box.
    void hideRowErrors() {
        if (hide_) hide_->setChecked(true);
    }

    void finish() override {
        dialog_.reset();
        rows_ = failed_ = wait_ = nullptr;
        bar_ = nullptr;
        hide_ = nullptr;
    }

private:
    static constexpr int kIntervalMs = 50;

    void show(int done, int failed, int total) {
        rows_->setText(total >= 0 ? QStringLiteral("Обработано строк: %1 из %2").arg(done).arg(total)
                                  : QStringLiteral("Обработано строк: %1").arg(done));
        failed_->setText(QStringLiteral("Не загружено строк: %1").arg(failed));
        bar_->setRange(0, std::max(total, 0)); // no total yet: a busy bar
        if (total >= 0) bar_->setValue(std::min(done, total));
    }

    QWidget* window_;
    std::unique_ptr<QDialog> dialog_;
    QLabel* rows_ = nullptr;
    QLabel* failed_ = nullptr;
    QLabel* wait_ = nullptr;
    QProgressBar* bar_ = nullptr;
    QCheckBox* hide_ = nullptr;
    bool cancelled_ = false;
    QElapsedTimer shownAt_;
};

// The review of a goods upload: counts on top, a filter by action, the rows
// in a sortable table, saved as an xlsx workbook on request. Not modal: the
// operator may keep it open beside the window.
QString actionCaption(const QString& action) {
    if (action == QLatin1String("insert")) return QStringLiteral("добавить");
    if (action == QLatin1String("update")) return QStringLiteral("обновить");
    if (action == QLatin1String("unchanged")) return QStringLiteral("без изменений");
    return QStringLiteral("не загружать");
}

const char* const ReviewTitles[] = {"Строка",       "Действие",   "Штрихкод", "Откуда штрихкод",
                                    "Наименование", "Ед. изм",    "Гарантия", "Группа",
                                    "Артикул",      "Коментарий", "Цена",     "Подробности"};
constexpr int ReviewColumns = 12;

QStringList reviewCells(const ReviewRow& r) {
    return {QString::number(r.row),
            actionCaption(r.action),
            r.barcode,
            r.barcodeNote,
            r.name,
            r.unit,
            r.warranty,
            r.group,
            r.article,
            r.comment,
            r.price,
            r.detail};
}

QString reviewCounts(const ReviewResult& review) {
    QString text = QStringLiteral("Добавить: %1    Обновить: %2    Без изменений: %3    Не загружать: %4    "
                                  "Сгенерировать штрихкодов: %5")
                       .arg(review.inserts)
                       .arg(review.updates)
                       .arg(review.unchanged)
                       .arg(review.skips)
                       .arg(review.report.barcodesGenerated);
    if (review.report.heldBarcodes > 0)
        text += QStringLiteral("\nШтрихкодов из файла уже есть в базе: %1").arg(review.report.heldBarcodes);
    if (review.report.interrupted)
        text += QStringLiteral("\nПроверка прервана после строки %1: %2")
                    .arg(review.report.stoppedAfterRow)
                    .arg(review.report.stopReason);
    return text;
}

class ReviewDialog : public QDialog {
public:
    ReviewDialog(QWidget* owner, const ReviewResult& review) : QDialog(owner), review_(review) {
        setObjectName(QStringLiteral("ReviewDialog"));
        setWindowTitle(QStringLiteral("Проверка загрузки"));
        setAttribute(Qt::WA_DeleteOnClose);
        resize(980, 480);
        auto* layout = new QVBoxLayout(this);
        auto* counts = new QLabel(reviewCounts(review), this);
        counts->setObjectName(QStringLiteral("ReviewCounts"));
        layout->addWidget(counts);
        filter_ = new QComboBox(this);
        filter_->setObjectName(QStringLiteral("ReviewFilter"));
        filter_->addItem(QStringLiteral("Все строки"), QString());
        for (const char* a : {"insert", "update", "unchanged", "skip"})
            filter_->addItem(actionCaption(QString::fromLatin1(a)), QString::fromLatin1(a));
        layout->addWidget(filter_);
        table_ = new QTableWidget(int(review.rows.size()), ReviewColumns, this);
        table_->setObjectName(QStringLiteral("ReviewTable"));
        QStringList titles;
        for (const char* t : ReviewTitles)
            titles << QString::fromUtf8(t);
        table_->setHorizontalHeaderLabels(titles);
        table_->verticalHeader()->hide();
        table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
        table_->setSelectionBehavior(QAbstractItemView::SelectRows);
        for (int r = 0; r < int(review.rows.size()); ++r) {
            const ReviewRow& row = review.rows[std::size_t(r)];
            const QStringList cells = reviewCells(row);
            for (int c = 0; c < ReviewColumns; ++c) {
                auto* item = new QTableWidgetItem;
                if (c == 0)
                    item->setData(Qt::DisplayRole, row.row); // sorts as a number
                else
                    item->setText(cells[c]);
                item->setData(Qt::UserRole, row.action);
                table_->setItem(r, c, item);
            }
        }
        table_->setSortingEnabled(true);
        table_->sortByColumn(0, Qt::AscendingOrder);
        table_->resizeColumnsToContents();
        layout->addWidget(table_);
        auto* save = new QPushButton(QStringLiteral("Сохранить в файл..."), this);
        save->setObjectName(QStringLiteral("ReviewSave"));
        layout->addWidget(save, 0, Qt::AlignRight);
        connect(filter_, &QComboBox::currentIndexChanged, this, [this] { applyFilter(); });
        // Sorting moves the rows: the filter is applied to them again.
        connect(table_->model(), &QAbstractItemModel::layoutChanged, this, [this] { applyFilter(); });
        connect(save, &QPushButton::clicked, this, [this] { saveAs(); });
    }

private:
    void applyFilter() {
        const QString action = filter_->currentData().toString();
        for (int r = 0; r < table_->rowCount(); ++r)
            table_->setRowHidden(r, !action.isEmpty() &&
                                        table_->item(r, 0)->data(Qt::UserRole).toString() != action);
    }
    void saveAs() {
        const std::optional<QString> path = ui::saveFile(this, QStringLiteral("проверка загрузки.xlsx"));
        if (!path) return;
        review::XlsxTable table;
        table.sheetName = "Проверка загрузки";
        for (const char* t : ReviewTitles)
            table.titles.push_back(t);
        table.numberColumns = {true};
        for (const ReviewRow& row : review_.rows) {
            std::vector<std::string> cells;
            for (const QString& c : reviewCells(row))
                cells.push_back(c.toStdString());
            table.rows.push_back(std::move(cells));
        }
        const std::string error = review::writeXlsxTable(QFile::encodeName(*path).toStdString(), table);
        if (!error.empty())
            zavron::showBox(this, zavron::errorBox(QStringLiteral("Проверка не сохранена в %1: %2")
                                                       .arg(*path, QString::fromStdString(error))));
    }

    ReviewResult review_;
    QComboBox* filter_ = nullptr;
    QTableWidget* table_ = nullptr;
};

class WidgetView : public ViewControls<EditAdapter, ChooserAdapter, ListBoxAdapter, LabelAdapter,
                                       GroupBoxAdapter, ButtonAdapter, GridAdapter> {
public:
    explicit WidgetView(QWidget* window) : window_(window) {}

    // The Form whose goods upload report the final box shows.
    const Form* form = nullptr;

    std::optional<QString> runOpenDialog() override {
        std::optional<QString> path = ui::openFile(window_);
        if (path) ui::keepLastFolder(*path);
        return path;
    }
    // An error box shown while an upload runs is a row's: it carries the
    // check box that switches the further row boxes off.
    zavron::Answer messageBox(const QString& text, const QString& caption, zavron::BoxStyle style) override {
        zavron::Box b = zavron::box(text, caption, style);
        if (progress_.isOpen() && style == zavron::style::ErrorOk) {
            b.checkBoxText = QStringLiteral("Больше не показывать ошибки по строкам");
            b.checked = std::make_shared<bool>(false);
        }
        const zavron::Answer answer = zavron::showBox(window_, b);
        if (b.checked && *b.checked) progress_.hideRowErrors();
        return answer;
    }
    // A notice is centred on the screen; its title is the program's name.
    void showMessage(const QString& text) override { zavron::showBox(window_, zavron::notice(text)); }
    void showError(const QString& text) override { zavron::showBox(window_, zavron::errorBox(text)); }
    void processEvents() override { QCoreApplication::processEvents(); }
    ProgressView& progress() override { return progress_; }

    void showReport(const QString& text, const QString& details, bool warning) override {
        if (form && text == form->lastUpload().title() && details == form->lastUpload().details())
            zavron::showBox(window_, ui::uploadReportBox(form->lastUpload(), window_));
        else
            zavron::showBox(window_, ui::reportBox(text, details, warning, window_));
    }
    zavron::Answer askBox(const zavron::Box& box) override { return zavron::showBox(window_, box); }
    void showReview(const ReviewResult& review) override {
        auto* dialog = new ReviewDialog(window_, review);
        dialog->setWindowFlag(Qt::Window);
        dialog->show();
    }

private:
    QWidget* window_;
    ProgressDialog progress_{window_};
};

// ---------------------------------------------------------------------------
// The window.

namespace {

// Design geometry of the controls that follow the bottom and right edges.
// The grid is 1019 wide (not 1028) so that its right border shows and it keeps
// the same 8-pixel margin on both sides.
constexpr QRect kGridRect{8, 308, 1019, 218};
constexpr QRect kPreviewRect{192, 532, 121, 25};
constexpr QRect kUploadRect{731, 532, 121, 25};
constexpr QRect kFastUploadRect{860, 536, 130, 17};
constexpr QRect kReviewRect{320, 532, 121, 25};
// Right-aligned to the upload button, 8 pixels before it; as wide as its text.
constexpr QRect kUpdateExistingRect{508, 536, 215, 17};
constexpr const char* kUpdateExistingKey = "catloader/UpdateExisting";

// The check box "Быстрая загрузка" and the rows per transaction it means,
// kept with the tools' other settings.
QSettings toolSettings() {
    return QSettings(QSettings::NativeFormat, QSettings::UserScope, "ZAVRON", "ZAVRONv2");
}
constexpr const char* kFastUploadKey = "catloader/FastUpload";
constexpr const char* kBatchRowsKey = "catloader/BatchRows";
constexpr int kDefaultBatchRows = 1000;

template <class W> W* place(W* w, QWidget* parent, const char* name, QRect rect, int tabOrder = -1) {
    w->setParent(parent);
    w->setObjectName(QString::fromLatin1(name));
    w->setGeometry(rect);
    if (tabOrder >= 0) w->setProperty(kTabOrder, tabOrder);
    return w;
}

QLineEdit* edit(QWidget* parent, const char* name, QRect rect, int tabOrder) {
    return place(new QLineEdit, parent, name, rect, tabOrder);
}

QPushButton* button(QWidget* parent, const char* name, const QString& caption, QRect rect, int tabOrder) {
    return place(new QPushButton(caption), parent, name, rect, tabOrder);
}

// A caption label sized to its text, at its left and top.
QLabel* caption(QWidget* parent, const char* name, const QString& text, int left, int top) {
    QLabel* l = place(new QLabel(text), parent, name, QRect(left, top, 0, 0));
    l->adjustSize();
    return l;
}

// A word-wrapped note in 10 point.
QLabel* note(QWidget* parent, const char* name, const QString& text, QRect rect) {
    QLabel* l = place(new QLabel(text), parent, name, rect);
    QFont f = l->font();
    f.setPointSize(10);
    l->setFont(f);
    l->setWordWrap(true);
    l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    return l;
}

QGroupBox* group(QWidget* parent, const char* name, const QString& title, QRect rect, int tabOrder) {
    return place(new QGroupBox(title), parent, name, rect, tabOrder);
}

// The text field of a chooser. It reports an edit by the operator once the
// edit is complete, that is after the inline completion has filled in the
// rest of a matching item, and never an edit made by the program.
class ChooserEdit : public QLineEdit {
public:
    ChooserEdit() {
        connect(this, &QLineEdit::textEdited, this, [this] {
            if (inInput_)
                edited_ = true;
            else
                report();
        });
    }
    std::function<void()> onOperatorEdit;

protected:
    void keyPressEvent(QKeyEvent* e) override {
        input([&] { QLineEdit::keyPressEvent(e); });
    }
    void inputMethodEvent(QInputMethodEvent* e) override {
        input([&] { QLineEdit::inputMethodEvent(e); });
    }

private:
    void input(const std::function<void()>& handle) {
        inInput_ = true;
        edited_ = false;
        handle();
        inInput_ = false;
        if (edited_) report();
    }
    void report() {
        if (onOperatorEdit) onOperatorEdit();
    }
    bool inInput_ = false;
    bool edited_ = false;
};

// A drop-down list with an editable text field; what the operator types is
// never added to the list.
QComboBox* chooser(QWidget* parent, const char* name, QRect rect, int tabOrder) {
    QComboBox* c = place(new QComboBox, parent, name, rect, tabOrder);
    c->setEditable(true);
    c->setLineEdit(new ChooserEdit);
    c->setInsertPolicy(QComboBox::NoInsert);
    return c;
}

QListWidget* listBox(QWidget* parent, const char* name, QRect rect, int tabOrder) {
    QListWidget* l = place(new QListWidget, parent, name, rect, tabOrder);
    l->setSelectionMode(QAbstractItemView::SingleSelection);
    l->setUniformItemSizes(true);
    return l;
}

// Typing into a chooser selects the item whose text is what is shown (in
// any letter case; the field then shows the item's own spelling), or no item
// when none matches, keeping the typed text, the cursor and the completed
// part that is still selected.
void followTypedText(QComboBox* c) {
    QLineEdit* e = c->lineEdit();
    const QString typed = e->text();
    int match = c->findText(typed, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (match < 0) match = c->findText(typed, Qt::MatchFixedString); // case-insensitive
    if (match == c->currentIndex() && (match < 0 || c->itemText(match) == typed)) return;
    const int cursor = e->cursorPosition();
    const int selStart = e->selectionStart();
    const int selLength = int(e->selectedText().size());
    c->setCurrentIndex(match);
    if (match < 0 && e->text() != typed)
        e->setText(typed);
    else if (match >= 0 && e->text() != c->itemText(match))
        e->setText(c->itemText(match));
    if (selLength > 0 && selStart == cursor)
        e->setSelection(selStart + selLength, -selLength);
    else if (selLength > 0)
        e->setSelection(selStart, selLength);
    else
        e->setCursorPosition(cursor);
}

} // namespace

TfrmMain::TfrmMain(QWidget* parent) : QWidget(parent), view_(std::make_unique<WidgetView>(this)) {
    setObjectName(QStringLiteral("frmMain"));
    setWindowTitle(QStringLiteral("Импорт справочников"));
    // The layout is measured for a narrow 8 point sans serif; wider faces
    // make the captions run into the controls next to them. The first face
    // found is used, else the platform default.
    QFont f = font();
    f.setFamilies({QStringLiteral("Microsoft Sans Serif"), QStringLiteral("Arial"),
                   QStringLiteral("Liberation Sans"), QStringLiteral("DejaVu Sans Condensed"), f.family()});
    f.setPointSize(8);
    setFont(f);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, pal.color(QPalette::Button));
    setPalette(pal);
    setAutoFillBackground(true);
    resize(kDesignSize);

    buildControls();
    buildTabOrder();
    placeAnchored();

    // Loads the client library; when it is missing the window is not made.
    form_ = std::make_unique<Form>(*view_);
    view_->form = form_.get();
    bindHandlers();
    showConnection();
    bindFastUpload();
    // The password field is masked: it holds a secret, default or typed.
    form_->start([this](Handler h) { dispatch(h); });
}

// The check box's state is kept in the settings; the upload reads it as the
// rows per transaction (0: every row on its own).
void TfrmMain::bindFastUpload() {
    auto apply = [this](bool on) {
        const int rows = toolSettings().value(kBatchRowsKey, kDefaultBatchRows).toInt();
        form_->uploadOptions.batchRows = on ? std::max(1, rows) : 0;
    };
    fastUpload_->setChecked(toolSettings().value(kFastUploadKey, false).toBool());
    apply(fastUpload_->isChecked());
    connect(fastUpload_, &QCheckBox::toggled, this, [apply](bool on) {
        toolSettings().setValue(kFastUploadKey, on);
        apply(on);
    });
    // "Обновлять существующие товары", kept in the settings, off at first.
    updateExisting_->setChecked(toolSettings().value(kUpdateExistingKey, false).toBool());
    form_->uploadOptions.updateExisting = updateExisting_->isChecked();
    connect(updateExisting_, &QCheckBox::toggled, this, [this](bool on) {
        toolSettings().setValue(kUpdateExistingKey, on);
        form_->uploadOptions.updateExisting = on;
    });
}

TfrmMain::~TfrmMain() {
    // The Form closes the connection (committing what is active) while the
    // view it reports to still exists.
    form_.reset();
}

MainView& TfrmMain::view() {
    return *view_;
}
Form& TfrmMain::form() {
    return *form_;
}

void TfrmMain::buildControls() {
    WidgetView& v = *view_;

    // File row first: the workbook button leads the window's tab order.
    v.b_SelectFile.w = button(this, "B_SelectFile", QStringLiteral("Файл"), {8, 41, 49, 25}, 0);
    v.b_SelectFile.w->setEnabled(false);
    v.e_File.w = edit(this, "E_File", {64, 43, 233, 21}, 1);
    v.label10.w =
        note(this, "Label10",
             QStringLiteral("Проверьте, что нет одинаковых значений. Если есть, то желательно исправить "
                            "данные в файле. Иначе будут задвоенные значения в справочниках"),
             {321, 38, 371, 48});
    v.label10.w->hide();
    note(this, "Label5",
         QStringLiteral(
             "Если у какого то товара не заполнены ед.изм или гарантия, или в файле нет таких колонок, "
             "то !!! НУЖНО !!! использовать данные для загрузки ниже"),
         {712, 39, 273, 64});

    // Connection row.
    v.e_DB.w = edit(this, "E_DB", {8, 8, 561, 21}, 9);
    v.e_PAss.w = edit(this, "edPAss", {584, 8, 161, 21}, 10);
    v.e_PAss.w->setEchoMode(QLineEdit::Password);
    button(this, "btnDBParam", QStringLiteral("Подлкючиться к БД"), {760, 8, 120, 25}, 11);
    // The connection's state, beside the button that makes it.
    connection_ = place(new QLabel, this, "lblConnection", {888, 8, 139, 25});
    connection_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);

    // Column choosers.
    QGroupBox* g4 =
        group(this, "GroupBox4", QStringLiteral("Выбрать поля для загрузки"), {8, 72, 289, 212}, 4);
    struct ColumnRow {
        const char* label;
        const char* caption;
        int labelTop;
        const char* name;
        int top;
        ChooserAdapter* adapter;
    };
    const ColumnRow columns[] = {
        {"Label1", "Наименование товара", 25, "CB_naim", 22, &v.cb_naim},
        {"Label2", "Штрихкод товара", 48, "CB_barcode", 44, &v.cb_barcode},
        {"Label3", "Единицы измерения", 68, "CB_izm", 66, &v.cb_izm},
        {"Label4", "Гарантийный срок", 92, "CB_warranty", 88, &v.cb_warranty},
        {"Label6", "Артикул товара", 114, "CB_SKU", 110, &v.cb_SKU},
        {"Label7", "Коментарий", 136, "CB_Comment", 132, &v.cb_Comment},
        {"Label11", "Группа товара", 155, "CB_group", 153, &v.cb_group},
        {"Label13", "Цена", 177, "CB_Price", 175, &v.cb_Price},
    };
    int tab = 0;
    for (const ColumnRow& row : columns) {
        caption(g4, row.label, QString::fromUtf8(row.caption), 12, row.labelTop);
        row.adapter->w = chooser(g4, row.name, {129, row.top, 145, 21}, tab++);
    }

    // Reference boxes, hidden until a column is chosen for their field.
    struct RefBox {
        const char* name;
        const char* title;
        QRect rect;
        int tabOrder;
        const char* list;
        int listTop, listTab;
        const char* fromFile;
        int fromFileTab;
        const char* load;
        const char* loadCaption;
        const char* del;
        const char* delCaption;
        int delTop, delTab;
        GroupBoxAdapter* box;
        ListBoxAdapter* listAdapter;
        ButtonAdapter* loadAdapter;
    };
    const RefBox boxes[] = {
        {"GroupBox1",
         "Единицы измерения",
         {304, 98, 129, 164},
         2,
         "LB_Izm",
         16,
         0,
         "B_IzmFromFile",
         1,
         "B_Upload_EdIzm",
         "Загрузить Ед.изм.",
         "B_DelSprIzm",
         "B_DelSprIzm",
         40,
         2,
         &v.groupBox1,
         &v.lb_Izm,
         &v.b_Upload_EdIzm},
        {"GroupBox2",
         "Гарантийные сроки",
         {440, 98, 129, 164},
         3,
         "LB_Warranty",
         15,
         2,
         "B_WarrantyFromFile",
         0,
         "B_Upload_Warranty",
         "Загрузить Гарантия",
         "B_DelSprWarranty",
         "B_DelSprWarranty",
         32,
         1,
         &v.groupBox2,
         &v.lb_Warranty,
         &v.b_Upload_Warranty},
        {"GroupBox5",
         "Группы товаров",
         {575, 97, 129, 164},
         12,
         "LB_Group",
         15,
         2,
         "B_FromFile",
         0,
         "B_LoadGroup",
         "Загрузить Группы",
         "B_DelSprGroup",
         "Очистить",
         32,
         1,
         &v.groupBox5,
         &v.lb_Group,
         &v.b_LoadGroup},
    };
    for (const RefBox& b : boxes) {
        QGroupBox* g = group(this, b.name, QString::fromUtf8(b.title), b.rect, b.tabOrder);
        b.listAdapter->w = listBox(g, b.list, {8, b.listTop, 113, 77}, b.listTab);
        button(g, b.fromFile, QStringLiteral("Список из файла"), {8, 96, 113, 25}, b.fromFileTab);
        b.loadAdapter->w = button(g, b.load, QString::fromUtf8(b.loadCaption), {8, 128, 113, 25}, 3);
        // Kept for the layout; it has no action and is never shown.
        button(g, b.del, QString::fromUtf8(b.delCaption), {8, b.delTop, 113, 25}, b.delTab)->hide();
        g->hide();
        b.box->w = g;
    }

    // Default values.
    QGroupBox* g3 = group(this, "GroupBox3", QStringLiteral("Использовать значения"), {712, 111, 273, 92}, 8);
    caption(g3, "Label9", QStringLiteral("Ед.изм"), 7, 20);
    v.cb_Spr_Izm.w = chooser(g3, "CB_Spr_Izm", {89, 16, 132, 21}, 1);
    caption(g3, "Label8", QStringLiteral("Гарантия"), 7, 43);
    v.cb_Spr_Warranty.w = chooser(g3, "CB_Spr_Warranty", {89, 39, 132, 21}, 0);
    caption(g3, "Label12", QStringLiteral("Группа"), 7, 70);
    v.cb_SprGroup.w = chooser(g3, "CB_SprGroup", {89, 66, 132, 21}, 2);
    v.lblSpecGroop_.w = caption(g3, "lblSpecGroop", QString(), 7, 93);
    v.lblSpecGroop_.w->hide();

    // Under the column choosers: the header row, the choice of columns by
    // their usual names, and the status line of both.
    const QLabel* headerRowCaption =
        caption(this, "LabelHeaderRow", QStringLiteral("Строка заголовков"), 8, 289);
    const int headerRowLeft = std::max(104, headerRowCaption->geometry().right() + 6);
    v.cb_HeaderRow.w =
        place(new QComboBox, this, "CB_HeaderRow", {headerRowLeft, 286, 160 - headerRowLeft + 4, 21}, 4);
    v.cb_HeaderRow.w->setMaxVisibleItems(20);
    button(this, "B_AutoFields", QStringLiteral("Подобрать колонки"), {168, 286, 129, 21}, 4);
    v.lblStatus_.w = place(new QLabel, this, "lblStatus", {304, 288, 723, 17});

    // Preview grid: 8 columns; its first row is the header row.
    grid_ = place(new QTableWidget(6, 8), this, "SG_preview", kGridRect, 5);
    grid_->setHorizontalHeaderLabels(QStringList(8, QString()));
    grid_->verticalHeader()->hide();
    grid_->verticalHeader()->setDefaultSectionSize(24);
    grid_->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    grid_->horizontalHeader()->setSectionsClickable(false);
    grid_->horizontalHeader()->setHighlightSections(false);
    grid_->horizontalHeader()->setMinimumHeight(24); // as tall as the other rows
    const int widths[] = {291, 109, 67, 64, 163, 175, 64, 64};
    for (int c = 0; c < 8; ++c)
        grid_->setColumnWidth(c, widths[c]);
    grid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid_->setSelectionMode(QAbstractItemView::SingleSelection);
    grid_->setWordWrap(false);
    // Header and cells in the same face and size; the last column takes the
    // width the others leave.
    grid_->horizontalHeader()->setFont(grid_->font());
    grid_->horizontalHeader()->setStretchLastSection(true);
    v.sg_preview.w = grid_;

    preview_ = button(this, "B_Preview", QStringLiteral("Проверка данных"), kPreviewRect, 7);
    upload_ = button(this, "B_Upload", QStringLiteral("Загрузить товары"), kUploadRect, 6);
    review_ = button(this, "B_Review", QStringLiteral("Проверить загрузку"), kReviewRect, 7);
    updateExisting_ = place(new QCheckBox(QStringLiteral("Обновлять существующие товары")), this,
                            "CB_UpdateExisting", kUpdateExistingRect);
    updateExisting_->setToolTip(
        QStringLiteral("Строка, штрихкод которой есть ровно у одного товара, обновляет "
                       "этот товар: заполненные ячейки выбранных колонок"));
    fastUpload_ =
        place(new QCheckBox(QStringLiteral("Быстрая загрузка")), this, "CB_FastUpload", kFastUploadRect);
    fastUpload_->setToolTip(
        QStringLiteral("Товары записываются пачками строк: быстрее, особенно по сети; "
                       "строка, которую сервер отклонил, не загружается, остальные — да"));
    QFont bold = upload_->font();
    bold.setPointSize(9);
    bold.setBold(true);
    upload_->setFont(bold);
}

// The tab order: the controls of a container by their tab position, a group
// box standing for its own controls in the same way.
void TfrmMain::buildTabOrder() {
    std::vector<QWidget*> chain;
    std::function<void(QWidget*)> collect = [&](QWidget* container) {
        std::vector<QWidget*> controls;
        for (QObject* o : container->children()) {
            auto* w = qobject_cast<QWidget*>(o);
            if (w && w->property(kTabOrder).isValid()) controls.push_back(w);
        }
        std::stable_sort(controls.begin(), controls.end(), [](QWidget* a, QWidget* b) {
            return a->property(kTabOrder).toInt() < b->property(kTabOrder).toInt();
        });
        for (QWidget* w : controls) {
            if (qobject_cast<QGroupBox*>(w))
                collect(w);
            else
                chain.push_back(w);
        }
    };
    collect(this);
    for (size_t i = 1; i < chain.size(); ++i)
        setTabOrder(chain[i - 1], chain[i]);
}

void TfrmMain::dispatch(ui::Handler handler) {
    if (ui::observerFn()) ui::observerFn()(handler);
    runHandler(*view_, [&] { (form_.get()->*handler)(); });
    if (form_) {
        showConnection();
        fitGridColumns();
    }
}

void TfrmMain::showConnection() {
    const bool on = form_ && form_->connected();
    connection_->setText(on ? QStringLiteral("Подключено") : QStringLiteral("Нет подключения"));
    QPalette pal = connection_->palette();
    pal.setColor(QPalette::WindowText, on ? QColor(0, 110, 0) : palette().color(QPalette::WindowText));
    connection_->setPalette(pal);
    QFont f = connection_->font();
    f.setBold(on);
    connection_->setFont(f);
}

// Each column as wide as its widest text (header included); when they do not
// fit, the widest are narrowed to one common width so that every column stays
// in view. An empty grid keeps the widths it has.
void TfrmMain::fitGridColumns() {
    bool any = false;
    for (int c = 0; c < grid_->columnCount() && !any; ++c) {
        if (const QTableWidgetItem* h = grid_->horizontalHeaderItem(c); h && !h->text().isEmpty()) any = true;
        for (int r = 0; r < grid_->rowCount() && !any; ++r)
            if (const QTableWidgetItem* it = grid_->item(r, c); it && !it->text().isEmpty()) any = true;
    }
    if (!any) return;
    QHeaderView* header = grid_->horizontalHeader();
    header->setStretchLastSection(false);
    grid_->resizeColumnsToContents();
    const int n = grid_->columnCount();
    std::vector<int> widths(n);
    for (int c = 0; c < n; ++c)
        widths[c] = grid_->columnWidth(c);
    const int room = grid_->width() - 2 * grid_->frameWidth();
    int total = std::accumulate(widths.begin(), widths.end(), 0);
    if (total > room && n > 0) {
        // The common width `cap` that makes the narrowed columns fit.
        std::vector<int> sorted = widths;
        std::sort(sorted.begin(), sorted.end());
        int below = 0; // the width of the columns narrower than the cap
        int cap = room / n;
        for (int i = 0; i < n; ++i) {
            const int rest = n - i;
            const int candidate = (room - below) / rest;
            if (sorted[i] > candidate) {
                cap = candidate;
                break;
            }
            below += sorted[i];
            cap = sorted[i];
        }
        cap = std::max(cap, 30);
        for (int c = 0; c < n; ++c)
            grid_->setColumnWidth(c, std::min(widths[c], cap));
    }
    header->setStretchLastSection(true);
}

void TfrmMain::bindHandlers() {
    struct Click {
        const char* button;
        ui::Handler handler;
    };
    const Click clicks[] = {
        {"btnDBParam", &Form::btnDBParamClick},
        {"B_SelectFile", &Form::B_SelectFileClick},
        {"B_Preview", &Form::B_PreviewClick},
        {"B_IzmFromFile", &Form::B_IzmFromFileClick},
        {"B_WarrantyFromFile", &Form::B_WarrantyFromFileClick},
        {"B_FromFile", &Form::B_FromFileClick},
        {"B_Upload_EdIzm", &Form::B_Upload_EdIzmClick},
        {"B_Upload_Warranty", &Form::B_Upload_WarrantyClick},
        {"B_LoadGroup", &Form::B_LoadGroupClick},
        {"B_Upload", &Form::B_UploadClick},
        {"B_Review", &Form::B_ReviewClick},
        {"B_AutoFields", &Form::B_AutoFieldsClick},
    };
    for (const Click& c : clicks) {
        auto* b = findChild<QPushButton*>(QString::fromLatin1(c.button));
        connect(b, &QPushButton::clicked, this, [this, c] { dispatch(c.handler); });
    }

    // Typing selects the matching item (or none) before any handler looks.
    for (ChooserView* cv : view_->choosers()) {
        QComboBox* combo = static_cast<ChooserAdapter*>(cv)->w;
        static_cast<ChooserEdit*>(combo->lineEdit())->onOperatorEdit = [combo] { followTypedText(combo); };
    }

    // The column choosers' change handlers run on the operator's choice only:
    // an item picked from the list, or text typed into the field.
    struct Change {
        QComboBox* combo;
        ui::Handler handler;
    };
    WidgetView& v = *view_;
    const Change changes[] = {
        {v.cb_naim.w, &Form::CB_naimChange},   {v.cb_barcode.w, &Form::CB_barcodeChange},
        {v.cb_izm.w, &Form::CB_izmChange},     {v.cb_warranty.w, &Form::CB_warrantyChange},
        {v.cb_SKU.w, &Form::CB_SKUChange},     {v.cb_Comment.w, &Form::CB_CommentChange},
        {v.cb_group.w, &Form::CB_groupChange}, {v.cb_Price.w, &Form::CB_PriceChange},
    };
    connect(v.cb_HeaderRow.w, &QComboBox::activated, this, [this] { dispatch(&Form::CB_HeaderRowChange); });
    for (const Change& c : changes) {
        connect(c.combo, &QComboBox::activated, this, [this, c] { dispatch(c.handler); });
        auto* edit = static_cast<ChooserEdit*>(c.combo->lineEdit());
        edit->onOperatorEdit = [this, c, follow = edit->onOperatorEdit] {
            follow();
            dispatch(c.handler);
        };
    }
}

void TfrmMain::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placeAnchored();
    if (form_) fitGridColumns();
}

// The grid keeps its top and its distances to the left, right and bottom
// edges, so it grows with the window; the upload button follows the right and
// bottom edges, the preview button the bottom edge.
void TfrmMain::placeAnchored() {
    const int dw = width() - kDesignSize.width();
    const int dh = height() - kDesignSize.height();
    grid_->setGeometry(kGridRect.left(), kGridRect.top(), std::max(0, kGridRect.width() + dw),
                       std::max(kGridRect.height() / 2, kGridRect.height() + dh));
    preview_->move(kPreviewRect.left(), kPreviewRect.top() + dh);
    upload_->move(kUploadRect.left() + dw, kUploadRect.top() + dh);
    review_->move(kReviewRect.left(), kReviewRect.top() + dh);
    // The check boxes beside the upload button, each as wide as its text
    // needs: "Обновлять существующие товары" before it, "Быстрая загрузка"
    // after it.
    const int updateWidth = std::max(kUpdateExistingRect.width(), updateExisting_->sizeHint().width());
    updateExisting_->setGeometry(kUploadRect.left() + dw - 8 - updateWidth, kUpdateExistingRect.top() + dh,
                                 updateWidth, kUpdateExistingRect.height());
    fastUpload_->setGeometry(kFastUploadRect.left() + dw, kFastUploadRect.top() + dh,
                             std::max(kFastUploadRect.width(), fastUpload_->sizeHint().width()),
                             kFastUploadRect.height());
}

int runMainWindow() {
    return zavron::runMainWindow(
        [] { return std::make_unique<TfrmMain>(); },
        [](const QString& text) { zavron::showBox(nullptr, zavron::errorBox(text)); });
}

} // namespace catloader
