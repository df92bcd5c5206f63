// catloader: the window, or a command-line mode when arguments are given.

#include "UMain.h"
#include "cli/Cli.h"

#include <QApplication>
#include <QCoreApplication>

int main(int argc, char** argv) {
    QStringList args;
    for (int i = 0; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);
    if (catloader::cli::wantsCommandLine(args)) {
        QCoreApplication app(argc, argv);
        return catloader::cli::run(args);
    }
    QApplication app(argc, argv);
    return catloader::runMainWindow();
}
