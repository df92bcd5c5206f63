// The divisor as an operator with Russian regional settings types it: this
// process runs with LC_ALL=ru_RU.UTF-8 (see CMakeLists.txt), so "," separates
// the places and a space groups the thousands.

#include "Amounts.h"
#include "StoreDb.h"

#include "Divisor.h"
#include "Form.h"
#include "MemoryView.h"
#include "Texts.h"

#include <QLocale>

#include <gtest/gtest.h>

using namespace denominaciya;
using namespace zt::test;

namespace {

// The no-break space U+00A0. With it, the ThousandsWithSpace and ThousandsWithNbsp cases check
// that both an ordinary space and this character are accepted between groups of three digits.
const QString kNbsp = QString(QChar(0x00A0));

// One row of the table: the text typed into the divisor field, and either the text checkDivisor
// must produce for the server or the refusal it must give instead. The server text always uses "."
// and four places.
struct DivisorCase {
    const char* name;
    QString typed;
    QString serverText; // "" when refused
    QString error;      // the refusal, when refused
};

// Parameterised suite. The plain TEST below shares its name and only asserts that the process
// format is Russian, which the table relies on.
class DivisorInRussian : public ::testing::TestWithParam<DivisorCase> {};

TEST(DivisorInRussian, ProcessRunsInTheRussianFormat) {
    // Without this the table below would test another format.
    ASSERT_EQ(QLocale::system().decimalPoint(), ",");
}

// checkDivisor with one argument reads the text in the system format. ok() must be true exactly
// when the row expects no error.
TEST_P(DivisorInRussian, CheckedBeforeAnythingOpens) {
    const DivisorCase& c = GetParam();
    const Divisor d = checkDivisor(c.typed);
    EXPECT_EQ(d.serverText, c.serverText);
    EXPECT_EQ(d.error, c.error);
    EXPECT_EQ(d.ok(), c.error.isEmpty());
}

// Each row's name becomes the test name. "1 0000" is refused as not a number because its last
// group has four digits. "1,000" reads as one with three places, so it is refused as not above
// one, not as a thousand. "100 000 000 000" is larger than the largest accepted value, "99 999 999
// 999,9999". The second argument of kDivisorNotANumber is the sample "2,5", written with this
// format's decimal comma.
INSTANTIATE_TEST_SUITE_P(
    Cases, DivisorInRussian,
    ::testing::Values(
        DivisorCase{"Ten", "10", "10.0000", {}}, DivisorCase{"Blanks", "  10 ", "10.0000", {}},
        DivisorCase{"DecimalComma", "2,5", "2.5000", {}}, DivisorCase{"FourPlaces", "1,0001", "1.0001", {}},
        DivisorCase{"ThousandsWithSpace", "1 000", "1000.0000", {}},
        DivisorCase{"ThousandsWithNbsp", "1" + kNbsp + "000", "1000.0000", {}},
        DivisorCase{"Million", "1 000 000", "1000000.0000", {}},
        DivisorCase{"Largest", "99 999 999 999,9999", "99999999999.9999", {}},
        DivisorCase{"Empty", "", {}, kDivisorMissing}, DivisorCase{"Blank", "   ", {}, kDivisorMissing},
        DivisorCase{"Letters", "abc", {}, kDivisorNotANumber.arg("abc", "2,5")},
        DivisorCase{"DecimalPoint", "2.5", {}, kDivisorNotANumber.arg("2.5", "2,5")},
        DivisorCase{"MisplacedGroup", "1 0000", {}, kDivisorNotANumber.arg("1 0000", "2,5")},
        DivisorCase{"Infinity", "inf", {}, kDivisorNotANumber.arg("inf", "2,5")},
        DivisorCase{"NotANumber", "nan", {}, kDivisorNotANumber.arg("nan", "2,5")},
        DivisorCase{"Zero", "0", {}, kDivisorNotAboveOne.arg("0")},
        DivisorCase{"MinusOne", "-1", {}, kDivisorNotAboveOne.arg("-1")},
        DivisorCase{"Half", "0,5", {}, kDivisorNotAboveOne.arg("0,5")},
        DivisorCase{"One", "1", {}, kDivisorNotAboveOne.arg("1")},
        DivisorCase{"OneWithPlaces", "1,0000", {}, kDivisorNotAboveOne.arg("1,0000")},
        DivisorCase{"CommaAsThousands", "1,000", {}, kDivisorNotAboveOne.arg("1,000")},
        DivisorCase{"FivePlaces", "1,00001", {}, kDivisorTooManyPlaces.arg("1,00001")},
        DivisorCase{"TooLarge", "100 000 000 000", {}, kDivisorTooLarge.arg("100 000 000 000")}),
    [](const auto& info) { return std::string(info.param.name); });

// The same texts read in a format with "." for the places.
TEST(DivisorInOtherFormats, PlacesFollowTheLocale) {
    // With an explicit US English locale "," groups the thousands, so "1,000" is a thousand. The
    // sample in the refusal becomes "2.5".
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    EXPECT_EQ(checkDivisor("2.5", english).serverText, "2.5000");
    EXPECT_EQ(checkDivisor("1,000", english).serverText, "1000.0000");
    EXPECT_EQ(checkDivisor("2,5", english).error, kDivisorNotANumber.arg("2,5", "2.5"));
    // German groups with "." and separates the places with ",", so "1.000,5" gives 1000.5000.
    const QLocale german(QLocale::German, QLocale::Germany);
    EXPECT_EQ(checkDivisor("1.000,5", german).serverText, "1000.5000");
}

// A whole run with a divisor in the Russian format: the statements get the
// number, and the confirmation shows it and the counts in that format.
TEST(RunInRussian, DividesByTheNumberTyped) {
    // The store database is created in a temporary folder and filled by kAmountsSql. MemoryView
    // carries the connection and divisor the form reads, and records the errors, questions and
    // messages the run shows.
    TempDir dir;
    const std::string path = createStoreDb(dir.file("store.fdb"), kAmountsSql);
    MemoryView view;
    view.connection = QString::fromStdString(path);
    view.divisor = "2,5";
    Form form(view);
    runHandler(view, [&] { form.btnRunClick(); });
    ASSERT_EQ(view.errors, QStringList{});
    ASSERT_EQ(view.questions.size(), 1);
    // The question echoes the divisor as it was typed ("2,5"), not the server text "2.5000".
    EXPECT_TRUE(view.questions[0].startsWith("Разделить все денежные суммы базы данных на 2,5?"))
        << view.questions[0].toStdString();
    // The question also carries kZeroed filled with the counts 0 and 11.
    EXPECT_TRUE(view.questions[0].contains(kZeroed.arg("0", "11"))) << view.questions[0].toStdString();
    EXPECT_EQ(view.messages, QStringList{kDone});
    // Rows as readAmounts lists them, by table and row id. Null amounts stay null after the
    // division.
    const Amounts expected = {
        "TDOCUMCONTENT 1: 4.0000 1.0000 5.0000 2.000",
        "TDOCUMCONTENT 2: -12.0000 null 493827.1200 1.000",
        "TGOODS 1: 39.9960",
        "TGOODS 2: null",
        "TSTORE 1: 20.0000 30.2000 5.000",
        "TSTORE 2: null 0.0000 1.000",
        "TDOCUMTITLES 1: 400.0000 null",
        "TDOCUMTITLES 2: 22.2000 4.9382",
    };
    EXPECT_EQ(readAmounts(path), expected);
}

} // namespace
