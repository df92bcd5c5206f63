/*
 * Maps a locale name to a decimal separator, a short date format and a long time format, and
 * builds a Regional from either a given name or the process environment. splitName reduces a name
 * to its language and territory, and tableFor picks a row from those two. fromEnvironment can take
 * the number format and the time formats from different variables, so one Regional may mix two
 * locales.
 */
#include "reader/Regional.h"

#include <cstdlib>

namespace sheet {

namespace {

struct Table {
    const char* decimal;
    const char* date;
    const char* time;
};

// The language and territory of a locale name: "ru_RU.UTF-8@x" -> ru, RU.
void splitName(const std::string& name, std::string& lang, std::string& territory) {
    // Everything from the first '.' or '@' on is cut; with neither, the whole name is kept.
    std::string s = name.substr(0, name.find_first_of(".@"));
    const auto us = s.find_first_of("_-");
    lang = s.substr(0, us);
    territory = us == std::string::npos ? std::string() : s.substr(us + 1);
    // Only the language is lowered; the territory keeps its case, so "en_gb" matches none of the
    // "GB" rows and gets the general en row.
    for (char& c : lang)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
}

Table tableFor(const std::string& name) {
    std::string lang, territory;
    splitName(name, lang, territory);
    // An empty or unmatched language, such as "C" or "", falls through to the last row.
    if (lang == "ru" || lang == "uk" || lang == "be" || lang == "kk") return {",", "dd.MM.yyyy", "H:mm:ss"};
    if (lang == "de") return {",", "dd.MM.yyyy", "HH:mm:ss"};
    if (lang == "fr" || lang == "es" || lang == "it" || lang == "pt") return {",", "dd/MM/yyyy", "HH:mm:ss"};
    if (lang == "en" && territory == "GB") return {".", "dd/MM/yyyy", "HH:mm:ss"};
    if (lang == "en") return {".", "M/d/yyyy", "h:mm:ss tt"};
    return {".", "MM/dd/yyyy", "HH:mm:ss"};
}

std::string env(const char* name) {
    const char* v = std::getenv(name);
    return v ? std::string(v) : std::string();
}

} // namespace

Regional Regional::fromLocaleName(const std::string& name) {
    const Table t = tableFor(name);
    return Regional{t.decimal, t.date, t.time};
}

Regional Regional::fromEnvironment() {
    const std::string all = env("LC_ALL");
    if (!all.empty()) return fromLocaleName(all);
    const std::string lang = env("LANG");
    std::string numeric = env("LC_NUMERIC");
    std::string time = env("LC_TIME");
    // With LC_NUMERIC=de_DE and LC_TIME unset while LANG=en_US, the result is "," with M/d/yyyy
    // and h:mm:ss tt; if LANG is unset too, tableFor("") gives the last row.
    if (numeric.empty()) numeric = lang;
    if (time.empty()) time = lang;
    const Table n = tableFor(numeric);
    const Table t = tableFor(time);
    return Regional{n.decimal, t.date, t.time};
}

} // namespace sheet
