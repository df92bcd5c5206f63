#pragma once

// The command-line front: runs the window's handlers on a MemoryView and
// prints what the window would show.

#include <QStringList>

namespace catloader::cli {

// Whether the arguments ask for the command line: the first argument is one
// of the modes (--dump, --units, --preview, --import, --references, --help),
// -h, or any other argument starting with "--" that is not one of Qt's own
// options (a misspelt mode, answered with the usage and exit 2). Any other
// argument list, Qt's own options included, opens the window.
bool wantsCommandLine(const QStringList& args);
// Runs the mode the arguments name; returns the exit status.
int run(const QStringList& args);

} // namespace catloader::cli
