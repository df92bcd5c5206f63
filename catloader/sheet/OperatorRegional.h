#pragma once

// The regional settings of the operator's account, for the workbook reader's
// cell texts and value equality.

#include "reader/Regional.h"

namespace catloader {

// The decimal separator, the short date format and the long time format of
// the operator's locale (QLocale::system(): the account's regional settings on
// Windows, LC_ALL / LC_NUMERIC / LC_TIME / LANG elsewhere), written in the
// reader's tokens. Where the locale of a category is in a language that the
// reader has always known (Russian, Ukrainian, Belarusian, Kazakh, German,
// French, Spanish, Italian, Portuguese, English, and C), that category keeps
// the reader's own formats for it.
sheet::Regional operatorRegional();

} // namespace catloader
