#pragma once

#include "reader/Regional.h"

namespace catloader {

// The operator's number, date and time formats, which cell texts and value
// equality follow.
sheet::Regional operatorRegional();

} // namespace catloader
