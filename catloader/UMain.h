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

void setOpenFileFunction(OpenFileFunction f);
// The file-save dialog of the review: the chosen path (an xlsx workbook), or
// nothing when cancelled. `suggested` is the name offered.
using SaveFileFunction = std::function<std::optional<QString>(QWidget* owner, const QString& suggested)>;
void setSaveFileFunction(SaveFileFunction f);
void setHandlerObserver(HandlerObserver f);

// The function currently in force (what the window calls).
std::optional<QString> openFile(QWidget* owner);
// The save dialog in force (the function set, else the Qt file dialog).
std::optional<QString> saveFile(QWidget* owner, const QString& suggested);
// The default implementation (the Qt file dialog).
std::optional<QString> defaultOpenFile(QWidget* owner);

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
    QPushButton* review_ = nullptr;
    QCheckBox* updateExisting_ = nullptr;
};

// Creates the main window, runs the message loop until it is closed and
// returns the exit status. When the client library cannot be loaded the
// window is not created: the error is shown and the program ends with 1.
int runMainWindow();

} // namespace catloader
