// catloader --references: value lists and reference uploads from the command line.

#include "cli/Output.h"
#include "cli/Session.h"

namespace catloader::cli {

// Not built yet.
int loadReferences(Session&, const QCommandLineParser&) {
    err() << "--load-references is not available yet\n";
    err().flush();
    return status::NotRun;
}

int runReferences(const QCommandLineParser&) {
    err() << "--references is not available yet\n";
    err().flush();
    return status::NotRun;
}

} // namespace catloader::cli
