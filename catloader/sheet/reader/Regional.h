#pragma once

#include <string>

namespace sheet {

// The number, date and time formats that cell texts and value equality use.
// Date and time formats take the tokens d dd M MM yy yyyy H HH h hh m mm s ss
// and tt (AM/PM); any other character is written as it stands.
struct Regional {
    std::string decimalSeparator = ".";
    std::string shortDate = "MM/dd/yyyy";
    std::string longTime = "HH:mm:ss";

    // From a locale name such as "ru_RU.UTF-8", "en_US.UTF-8", "C".
    //   ru, uk, be, kk:  ","  dd.MM.yyyy  H:mm:ss
    //   de:              ","  dd.MM.yyyy  HH:mm:ss
    //   fr, es, it, pt:  ","  dd/MM/yyyy  HH:mm:ss
    //   en_GB:           "."  dd/MM/yyyy  HH:mm:ss
    //   en (other):      "."  M/d/yyyy    h:mm:ss tt
    //   C, POSIX, other: "."  MM/dd/yyyy  HH:mm:ss
    static Regional fromLocaleName(const std::string& name);

    // From the process environment: LC_ALL, else LC_NUMERIC for the decimal
    // separator and LC_TIME for the date and time formats, else LANG.
    static Regional fromEnvironment();
};

} // namespace sheet
