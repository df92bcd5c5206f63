// The operator's regional settings for cell texts, from the locale variables
// of a process started for each case: Qt reads them once per process.

#include "sheet/OperatorRegional.h"

#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

#include <iostream>
#include <string>
#include <utility>
#include <vector>

namespace {

// The listed variables are the whole environment of the child, because the test starts it from an
// empty QProcessEnvironment.
struct RegionalCase {
    const char* name;
    std::vector<std::pair<const char*, const char*>> environment; // nothing else is set
    const char* decimal;
    const char* shortDate;
    const char* longTime;
};

std::ostream& operator<<(std::ostream& os, const RegionalCase& c) {
    return os << c.name;
}

class OperatorRegional : public ::testing::TestWithParam<RegionalCase> {};

// Each case starts this same test binary again with --print-regional, since the settings come from
// the locale variables that Qt reads only once per process.
TEST_P(OperatorRegional, FollowsTheLocaleOfEachCategory) {
    const RegionalCase& c = GetParam();
    // A default-constructed QProcessEnvironment is empty, so nothing from the parent's environment
    // reaches the child; NothingSet depends on this to see the fallback formats.
    QProcessEnvironment env;
    for (const auto& [name, value] : c.environment)
        env.insert(name, QString::fromUtf8(value));
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(QCoreApplication::applicationFilePath(), {"--print-regional"});
    // Waits up to 30 seconds; a nonzero exit code shows the child's stderr in the failure.
    ASSERT_TRUE(p.waitForFinished(30000));
    ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    // Matches main's output: decimal separator, short date and long time separated by tabs, then a
    // newline.
    const std::string expected = std::string(c.decimal) + "\t" + c.shortDate + "\t" + c.longTime + "\n";
    EXPECT_EQ(p.readAllStandardOutput().toStdString(), expected);
}

// The last three cases show the precedence: with LANG plus LC_TIME, dates and times follow
// LC_TIME; LC_NUMERIC alone changes the decimal separator; LC_ALL overrides both categories.
INSTANTIATE_TEST_SUITE_P(
    Catloader, OperatorRegional,
    ::testing::Values(
        // Languages the reader has always known keep its formats.
        RegionalCase{"Russian", {{"LC_ALL", "ru_RU.UTF-8"}}, ",", "dd.MM.yyyy", "H:mm:ss"},
        RegionalCase{"UkrainianByLang", {{"LANG", "uk_UA.UTF-8"}}, ",", "dd.MM.yyyy", "H:mm:ss"},
        RegionalCase{"SwissGerman", {{"LC_ALL", "de_CH.UTF-8"}}, ",", "dd.MM.yyyy", "HH:mm:ss"},
        RegionalCase{"Spanish", {{"LC_ALL", "es_ES.UTF-8"}}, ",", "dd/MM/yyyy", "HH:mm:ss"},
        RegionalCase{"CanadianFrench", {{"LANG", "fr_CA.UTF-8"}}, ",", "dd/MM/yyyy", "HH:mm:ss"},
        RegionalCase{"US", {{"LC_ALL", "en_US.UTF-8"}}, ".", "M/d/yyyy", "h:mm:ss tt"},
        RegionalCase{"British", {{"LANG", "en_GB.UTF-8"}}, ".", "dd/MM/yyyy", "HH:mm:ss"},
        RegionalCase{"C", {{"LC_ALL", "C.UTF-8"}}, ".", "MM/dd/yyyy", "HH:mm:ss"},
        RegionalCase{"NothingSet", {}, ".", "MM/dd/yyyy", "HH:mm:ss"},
        // Every other language from its own locale data.
        RegionalCase{"Polish", {{"LC_ALL", "pl_PL.UTF-8"}}, ",", "d.MM.yyyy", "HH:mm:ss"},
        RegionalCase{"CzechTwoDigitYearWidened", {{"LANG", "cs_CZ.UTF-8"}}, ",", "dd.MM.yyyy", "H:mm:ss"},
        RegionalCase{"Finnish", {{"LANG", "fi_FI.UTF-8"}}, ",", "d.M.yyyy", "H.mm.ss"},
        RegionalCase{"Hungarian", {{"LANG", "hu_HU.UTF-8"}}, ",", "yyyy. MM. dd.", "H:mm:ss"},
        RegionalCase{"BulgarianWithLiterals", {{"LANG", "bg_BG.UTF-8"}}, ",", "d.MM.yyyy г.", "H:mm:ss ч."},
        RegionalCase{
            "KoreanMorningAfternoon", {{"LANG", "ko_KR.UTF-8"}}, ".", "yyyy. M. d.", "tt h시 m분 s초"},
        RegionalCase{"EsperantoWordsHoldingTokenLetters", {{"LANG", "eo"}}, ",", "yyyy-MM-dd", "H:m:ss"},
        RegionalCase{"TaiwanPeriodOfDay", {{"LANG", "zh_TW.UTF-8"}}, ".", "yyyy/M/d", "tth:mm:ss"},
        // Each category from its own variable.
        RegionalCase{"PolishWithUsTimes",
                     {{"LANG", "pl_PL.UTF-8"}, {"LC_TIME", "en_US.UTF-8"}},
                     ",",
                     "M/d/yyyy",
                     "h:mm:ss tt"},
        RegionalCase{"UsWithCzechNumbers",
                     {{"LANG", "en_US.UTF-8"}, {"LC_NUMERIC", "cs_CZ.UTF-8"}},
                     ",",
                     "M/d/yyyy",
                     "h:mm:ss tt"},
        RegionalCase{"AllBeatsTheCategories",
                     {{"LC_ALL", "pl_PL.UTF-8"}, {"LC_TIME", "en_US.UTF-8"}, {"LC_NUMERIC", "en_US.UTF-8"}},
                     ",",
                     "d.MM.yyyy",
                     "HH:mm:ss"}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace

// With --print-regional the program prints the regional settings of its own
// environment (decimal separator, short date, long time) and ends.
int main(int argc, char** argv) {
    // Built before the option check so both the child mode and the tests have a Qt application;
    // the tests need it for applicationFilePath.
    QCoreApplication app(argc, argv);
    // Checked before InitGoogleTest so the child prints its one line and exits without running any
    // test.
    if (argc > 1 && std::string(argv[1]) == "--print-regional") {
        const sheet::Regional r = catloader::operatorRegional();
        std::cout << r.decimalSeparator << '\t' << r.shortDate << '\t' << r.longTime << '\n';
        return 0;
    }
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
