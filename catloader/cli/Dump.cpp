#include "cli/Dump.h"

namespace catloader::cli {

int runDump(const std::string&, std::ostream&, std::ostream& err) {
    err << "The workbook reader is not built yet\n";
    return 2;
}

} // namespace catloader::cli
