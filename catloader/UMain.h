#pragma once

// The main window "Импорт справочников" (placeholder until the window lands).

namespace catloader {

// Creates the main window, runs the message loop until it is closed and
// returns the exit status. When the client library cannot be loaded the
// window is not created: the error is shown and the program ends.
int runMainWindow();

} // namespace catloader
