#pragma once

// The program entry's work after the application object exists, the same for
// both tools.

#include <QString>
#include <QWidget>

#include <functional>
#include <memory>

namespace zavron {

// Loads Qt's own translations (the standard buttons and dialogs: "Yes",
// "Cancel", ...) for the operator's language into the application. Returns
// whether a translation was found; without one Qt speaks English.
bool installQtTranslations();

// Installs Qt's translations, creates the main window with `create`, shows it
// and runs the message loop until it is closed; returns the exit status. When
// the window cannot be created (the client library cannot be loaded), the
// error's text goes to `showError`, no window is shown and the status is 1.
int runMainWindow(const std::function<std::unique_ptr<QWidget>()>& create,
                  const std::function<void(const QString&)>& showError);

} // namespace zavron
