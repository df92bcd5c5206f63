#pragma once

// The main window "Импорт справочников": the controls, their initial state,
// the resize rule, and the binding of every control event to its handler on
// the window's Form. The handlers themselves know the window only through
// MainView, which this unit implements over the widgets.

#include "Form.h"
#include "MainView.h"
#include "zui/Box.h"

#include <QSize>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QCheckBox;
class QPushButton;
class QTableWidget;

namespace catloader {

namespace ui {

// The window's message boxes go through the seam of zui/MessageBox.h; the
// file dialog goes through this function, so that a test (or another front)
// can answer it without a modal loop. Setting an empty function restores the
// default.

// The file-open dialog: the chosen path, or nothing when cancelled.
using OpenFileFunction = std::function<std::optional<QString>(QWidget* owner)>;
using Handler = catloader::Handler;
// Called with the handler that the window is about to run (the very member it
// then calls), e.g. &Form::btnDBParamClick for a click on btnDBParam.
using HandlerObserver = std::function<void(Handler handler)>;

// The file-save dialog of a report: the path chosen for `suggestedName`, or
// nothing when cancelled.
using SaveFileFunction = std::function<std::optional<QString>(QWidget* owner, const QString& suggestedName)>;

void setOpenFileFunction(OpenFileFunction f);
void setSaveFileFunction(SaveFileFunction f);
void setHandlerObserver(HandlerObserver f);

// The function currently in force (what the window calls).
std::optional<QString> openFile(QWidget* owner);
std::optional<QString> saveFile(QWidget* owner, const QString& suggestedName);
// The default implementations (the Qt file dialogs). The open dialog offers
// the workbooks first, then the text price lists, then all files, and opens
// in the folder of the last workbook picked (kept in the settings).
std::optional<QString> defaultOpenFile(QWidget* owner);
std::optional<QString> defaultSaveFile(QWidget* owner, const QString& suggestedName);
// The filters of the open dialog, in the order offered.
QStringList openFileFilters();
// The folder the open dialog starts in, and keeping it.
QString lastFolder();
void keepLastFolder(const QString& pickedFile);

// The goods upload's final box as the window shows it, from the upload's
// report: when rows were not loaded, a warning icon and the counts in the
// box's own text; the details; a button that saves the report as a text file.
zavron::Box uploadReportBox(const UploadReport& report, QWidget* owner);
// Writes a report (its text, a blank line, its details) as a UTF-8 text
// file. False when the file cannot be written.
bool saveReport(const QString& path, const QString& text, const QString& details);

} // namespace ui

class WidgetView;

class TfrmMain : public QWidget {
    Q_OBJECT

public:
    // Builds the window, creates its Form (which loads the client library:
    // fbkit::ClientLibraryMissing propagates and no window is made) and
    // starts it (Form::start: the default password, FormCreate).
    explicit TfrmMain(QWidget* parent = nullptr);
    ~TfrmMain() override;

    MainView& view();
    Form& form();

    // The client area the window was designed for.
    static constexpr QSize kDesignSize{1035, 565};

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void buildControls();
    void buildTabOrder();
    void bindHandlers();
    void placeAnchored();
    // The preview grid's columns sized to their contents, within its width.
    void fitGridColumns();
    // The connection's state in the status line beside the connect button.
    void showConnection();
    void bindFastUpload();
    // Runs one handler of the Form as the window does: the observer first,
    // then the handler inside runHandler.
    void dispatch(ui::Handler handler);

    std::unique_ptr<WidgetView> view_;
    std::unique_ptr<Form> form_;

    // The controls that follow the bottom and right edges.
    QTableWidget* grid_ = nullptr;
    QPushButton* preview_ = nullptr;
    QPushButton* upload_ = nullptr;
    QLabel* connection_ = nullptr;
    QCheckBox* fastUpload_ = nullptr;
    QPushButton* review_ = nullptr;
    QCheckBox* updateExisting_ = nullptr;
};

// Creates the main window, runs the message loop until it is closed and
// returns the exit status. When the client library cannot be loaded the
// window is not created: the error is shown and the program ends with 1.
int runMainWindow();

} // namespace catloader
