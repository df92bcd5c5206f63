#include "UMain.h"

#include <QApplication>

namespace catloader {

int runMainWindow() { return 0; }

} // namespace catloader
