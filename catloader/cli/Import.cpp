// catloader --import: the goods upload from the command line.

#include "cli/Output.h"
#include "cli/Session.h"

namespace catloader::cli {

// Not built yet.
int runImport(const QCommandLineParser&) {
    err() << "--import is not available yet\n";
    err().flush();
    return status::NotRun;
}

} // namespace catloader::cli
