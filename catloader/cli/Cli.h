#pragma once

// The command-line front: runs the window's handlers on a MemoryView and
// prints what the window would show.

#include <QStringList>

namespace catloader::cli {

// Whether the arguments ask for a command-line mode instead of the window.
bool wantsCommandLine(const QStringList& args);
// Runs the mode the arguments name; returns the exit status.
int run(const QStringList& args);

} // namespace catloader::cli
