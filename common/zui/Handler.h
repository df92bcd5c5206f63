#pragma once

// Running one handler of a window the way both tools do.

#include <QString>

#include <functional>

namespace zavron {

// Runs `handler`. An error that the handler does not catch ends it, and its
// text goes to `showError` (the application's default error box); the window
// goes on. An error that carries no text is reported as "Unknown error".
void runHandler(const std::function<void()>& handler, const std::function<void(const QString&)>& showError);

} // namespace zavron
