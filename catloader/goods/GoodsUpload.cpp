// Goods upload.

#include "Form.h"

namespace catloader {

// Not built yet.
void Form::B_UploadClick() {}

} // namespace catloader
