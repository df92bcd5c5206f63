#pragma once

// What the run needs of the main window, in toolkit-neutral terms. The Qt
// window (UMain) implements it over its widgets; the tests use MemoryView,
// which keeps the same state in plain members.

#include <QString>

namespace denominaciya {

class MainView {
public:
    virtual ~MainView() = default;

    // The password of SYSDBA, as typed.
    virtual QString E_PassText() const = 0;
    // The divisor, as typed.
    virtual QString Edit2Text() const = 0;
    // The connection string (a field the operator never sees).
    virtual QString E_DBText() const = 0;
    virtual void setE_DBText(const QString& text) = 0;

    // A question with Yes and No buttons; true for Yes.
    virtual bool confirm(const QString& text) = 0;
    // A plain notice with an OK button.
    virtual void showMessage(const QString& text) = 0;
    // The application's default error box: the error's text, error icon, OK.
    virtual void showError(const QString& text) = 0;
};

} // namespace denominaciya
