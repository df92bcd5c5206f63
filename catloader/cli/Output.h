#pragma once

// What the command-line modes print: results on stdout, progress and every
// box on stderr.

#include "MemoryView.h"

#include <QTextStream>

namespace catloader::cli {

QTextStream& out();
QTextStream& err();

// Backslash, tab, line feed and carriage return written as \\ \t \n \r, so
// that a text stays on one line of a tab-separated listing.
QString escaped(const QString& text);

// Prints a box the handlers showed, as the window would have shown it.
void printBox(const ShownBox& box);

} // namespace catloader::cli
