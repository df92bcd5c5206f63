// Data check preview.

#include "Form.h"

namespace catloader {

// Not built yet.
void Form::B_PreviewClick() {}

} // namespace catloader
