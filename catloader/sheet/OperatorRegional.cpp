#include "sheet/OperatorRegional.h"

namespace catloader {

sheet::Regional operatorRegional() { return sheet::Regional::fromEnvironment(); }

} // namespace catloader
