#pragma once

// The main window "Импорт справочников": the controls, their initial state,
// the resize rule, and the binding of every control event to its handler on
// the window's Form. The handlers themselves know the window only through
// MainView, which this unit implements over the widgets.

#include "Form.h"
#include "MainView.h"

#include <QSize>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QCheckBox;
class QPushButton;
class QTableWidget;

namespace catloader {

namespace ui {

// The modal boxes and the file dialog of the window go through these
// functions, so that a test (or another front) can answer them without a
// modal loop. Setting an empty function restores the default.

// A message box owned by `owner`: Windows-style flags (low nibble the
// buttons, next nibble the icon); returns the answer as mb::Ok, mb::Cancel,
// mb::Retry (and 3 Abort, 5 Ignore, 6 Yes, 7 No).
using MessageBoxFunction =
    std::function<int(QWidget* owner, const QString& text, const QString& caption, int flags)>;
// A plain notice with an OK button, centred on the screen.
using NoticeFunction = std::function<void(QWidget* owner, const QString& text)>;
// The same notice with details that the operator can unfold (an upload's report).
using ReportFunction = std::function<void(QWidget* owner, const QString& text, const QString& details)>;
// The default error box: the error's text, error icon, OK. `owner` is null
// when the window could not be created.
using ErrorBoxFunction = std::function<void(QWidget* owner, const QString& text)>;
// The file-open dialog: the chosen path, or nothing when cancelled.
using OpenFileFunction = std::function<std::optional<QString>(QWidget* owner)>;
// A handler of the window: a member function of its Form.
using Handler = void (Form::*)();
// Called with the handler that the window is about to run (the very member it
// then calls), e.g. &Form::btnDBParamClick for a click on btnDBParam.
using HandlerObserver = std::function<void(Handler handler)>;

void setMessageBoxFunction(MessageBoxFunction f);
void setNoticeFunction(NoticeFunction f);
void setReportFunction(ReportFunction f);
void setErrorBoxFunction(ErrorBoxFunction f);
void setOpenFileFunction(OpenFileFunction f);
void setHandlerObserver(HandlerObserver f);

// The functions currently in force (what the window calls).
int messageBox(QWidget* owner, const QString& text, const QString& caption, int flags);
void notice(QWidget* owner, const QString& text);
void report(QWidget* owner, const QString& text, const QString& details);
void errorBox(QWidget* owner, const QString& text);
std::optional<QString> openFile(QWidget* owner);

// The default implementations (real Qt dialogs).
int defaultMessageBox(QWidget* owner, const QString& text, const QString& caption, int flags);
void defaultNotice(QWidget* owner, const QString& text);
void defaultReport(QWidget* owner, const QString& text, const QString& details);
void defaultErrorBox(QWidget* owner, const QString& text);
std::optional<QString> defaultOpenFile(QWidget* owner);

// Texts may break lines with a lone CR (code 13) or CR LF; Qt breaks on LF.
QString displayText(const QString& text);

} // namespace ui

class WidgetView;

class TfrmMain : public QWidget {
    Q_OBJECT

public:
    // Builds the window, creates its Form (which loads the client library:
    // fbkit::ClientLibraryMissing propagates and no window is made), sets
    // the default password and runs FormCreate.
    explicit TfrmMain(QWidget* parent = nullptr);
    ~TfrmMain() override;

    MainView& view();
    Form& form();

    // The client area the window was designed for.
    static constexpr QSize kDesignSize{1035, 543};

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void buildControls();
    void buildTabOrder();
    void bindHandlers();
    void placeAnchored();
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
    QCheckBox* fastUpload_ = nullptr;
};

// Creates the main window, runs the message loop until it is closed and
// returns the exit status. When the client library cannot be loaded the
// window is not created: the error is shown and the program ends with 1.
int runMainWindow();

} // namespace catloader
