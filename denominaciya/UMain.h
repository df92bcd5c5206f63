#pragma once

// The main window "Деноминация": the password, the divisor and one button.
// The window only binds its controls to the run in Form.

#include "Form.h"
#include "MainView.h"

#include <QWidget>

#include <functional>
#include <memory>

class QLabel;
class QLineEdit;
class QPushButton;

namespace denominaciya {

class TfrmMain : public QWidget, private MainView {
    Q_OBJECT
public:
    // Loads the client library first: throws fbkit::ClientLibraryMissing
    // (and builds nothing) when it cannot be loaded.
    explicit TfrmMain(QWidget* parent = nullptr);
    ~TfrmMain() override;

    Form& form() { return *form_; }

    QLabel* Label1 = nullptr;
    QLineEdit* E_Pass = nullptr;
    QLineEdit* Edit2 = nullptr;
    QPushButton* btnRun = nullptr;
    QLineEdit* E_DB = nullptr;

    void btnRunClick();

private:
    QString E_PassText() const override;
    QString Edit2Text() const override;
    QString E_DBText() const override;
    void setE_DBText(const QString& text) override;
    bool confirm(const QString& text) override;
    void showMessage(const QString& text) override;
    void showError(const QString& text) override;

    std::unique_ptr<Form> form_;
};

// Creates the main window, runs the message loop until it is closed and
// returns the exit status. When the client library cannot be loaded the
// window is not created: the error is shown and the status is 1.
int runMainWindow();

} // namespace denominaciya
