// Value lists from the workbook and the reference upload.

#include "Form.h"

namespace catloader {

// Not built yet.
void Form::B_IzmFromFileClick() {}
void Form::B_WarrantyFromFileClick() {}
void Form::B_FromFileClick() {}
void Form::B_Upload_EdIzmClick() {}
void Form::B_Upload_WarrantyClick() {}
void Form::B_LoadGroupClick() {}

} // namespace catloader
