// The choice of columns by their usual names: a table of header rows, the
// choices already made, and the choices expected.

#include "sheet/FieldNames.h"

#include <gtest/gtest.h>

using namespace catloader;

namespace {

struct MatchCase {
    const char* what;
    QStringList headers;
    std::map<Field, QString> current;
    std::vector<std::pair<Field, QString>> chosen;
    std::vector<Field> ambiguous;
};

void PrintTo(const MatchCase& c, std::ostream* os) {
    *os << c.what;
}

class Matching : public ::testing::TestWithParam<MatchCase> {};

} // namespace

TEST_P(Matching, ChoosesTheHeadersOfTheUsualNames) {
    const MatchCase& c = GetParam();
    const FieldMatches m = matchFields(c.headers, c.current);
    EXPECT_EQ(m.chosen, c.chosen);
    EXPECT_EQ(m.ambiguous, c.ambiguous);
}

INSTANTIATE_TEST_SUITE_P(Headers, Matching,
                         ::testing::Values(
                             // Case, blanks, punctuation and "ё" do not count; other words do.
                             MatchCase{"every_field_in_its_own_spelling",
                                       {"№", "НАИМЕНОВАНИЕ", "Штрих - код", "ед.изм", "Гарантия ",
                                        "Код товара", "Примечание:", "Категория", "Цена, руб."},
                                       {},
                                       {{Field::Name, "НАИМЕНОВАНИЕ"},
                                        {Field::Barcode, "Штрих - код"},
                                        {Field::Unit, "ед.изм"},
                                        {Field::Warranty, "Гарантия "},
                                        {Field::Article, "Код товара"},
                                        {Field::Comment, "Примечание:"},
                                        {Field::Group, "Категория"}},
                                       {}},
                             MatchCase{"latin_and_short_names",
                                       {"Товар", "EAN", "Ед", "Описание"},
                                       {},
                                       {{Field::Name, "Товар"},
                                        {Field::Barcode, "EAN"},
                                        {Field::Unit, "Ед"},
                                        {Field::Comment, "Описание"}},
                                       {}},
                             MatchCase{"nothing_fits", {"Поставщик", "Остаток", "", "EAN-13"}, {}, {}, {}},
                             // A field that two different headers fit is left to the operator;
                             // the same text twice is one header.
                             MatchCase{"two_headers_fit_one_field",
                                       {"Наименование", "Название", "Баркод", "Баркод"},
                                       {},
                                       {{Field::Barcode, "Баркод"}},
                                       {Field::Name}},
                             // Fields already chosen keep their choice, and their header is not
                             // offered again; "Нет данных" and no choice are open.
                             MatchCase{"chosen_fields_keep_their_headers",
                                       {"Наименование", "Артикул", "Группа", "Ед. изм."},
                                       {{Field::Name, "Артикул"},
                                        {Field::Article, NoData},
                                        {Field::Group, "Ед. изм."},
                                        {Field::Unit, ""}},
                                       {},
                                       {}},
                             MatchCase{"open_fields_only",
                                       {"Наименование", "Артикул", "Группа"},
                                       {{Field::Name, "Группа"}, {Field::Article, NoData}},
                                       {{Field::Article, "Артикул"}},
                                       {}}),
                         [](const auto& info) { return std::string(info.param.what); });

TEST(Matching, ComparableFormIgnoresCaseBlanksAndPunctuation) {
    EXPECT_EQ(comparable("Ед. изм."), comparable("ЕДИЗМ"));
    EXPECT_EQ(comparable(" Штрих-код (EAN) "), "штрихкодean");
    EXPECT_EQ(comparable("Ёмкость"), "емкость");
}

TEST(Matching, AHeaderThatFitsTwoFieldsIsLeftToTheOperator) {
    // "Код" among the usual names of both the barcode and the article: neither
    // gets it; the name, which no other field shares, is chosen.
    const auto names = [](Field f) {
        if (f == Field::Barcode || f == Field::Article) return QStringList{"Код"};
        return usualNames(f);
    };
    const FieldMatches m = matchFields({"Наименование", "код"}, {}, names);
    EXPECT_EQ(m.chosen, (std::vector<std::pair<Field, QString>>{{Field::Name, "Наименование"}}));
    EXPECT_EQ(m.ambiguous, (std::vector<Field>{Field::Barcode, Field::Article}));
    // With the article chosen, the barcode alone is left to fit it; the
    // article's header is not offered again.
    const FieldMatches taken = matchFields({"Наименование", "код"}, {{Field::Article, "код"}}, names);
    EXPECT_EQ(taken.chosen, (std::vector<std::pair<Field, QString>>{{Field::Name, "Наименование"}}));
    EXPECT_TRUE(taken.ambiguous.empty());
}

TEST(Matching, EveryFieldHasUsualNames) {
    for (const Field f : AllFields)
        EXPECT_FALSE(usualNames(f).isEmpty()) << fieldInfo(f).key;
}
