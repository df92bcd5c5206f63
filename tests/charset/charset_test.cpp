#include "charset/Charset.h"

#include <gtest/gtest.h>

#include <string>

namespace {

const auto* bytes(const std::string& s) {
    return reinterpret_cast<const unsigned char*>(s.data());
}

TEST(Utf8, WellFormedAndIllFormed) {
    struct Case {
        std::string text;
        bool valid;
    };
    const Case cases[] = {
        {"", true},
        {"plain ASCII\t\n", true},
        {"Цена, ₽", true},
        {"\xF0\x9F\x98\x80", true},  // U+1F600
        {"\xF4\x8F\xBF\xBF", true},  // U+10FFFF
        {"\xC0\x80", false},         // overlong NUL
        {"\xC1\xBF", false},         // overlong
        {"\xE0\x80\xAF", false},     // overlong three bytes
        {"\xF0\x80\x80\xAF", false}, // overlong four bytes
        {"\xED\xA0\x80", false},     // surrogate D800
        {"\xF4\x90\x80\x80", false}, // above 10FFFF
        {"\xF5\x80\x80\x80", false},
        {"\xFF", false},
        {"\x80", false},    // stray continuation byte
        {"abc\xD0", false}, // cut off at the end
        {"\xE2\x82", false},
        {"\xD0\xD1\xD2", false}, // cp1251 "РСТ" read as UTF-8
    };
    for (const Case& c : cases)
        EXPECT_EQ(charset::isValidUtf8(c.text), c.valid) << testing::PrintToString(c.text);
}

TEST(Utf8, EachIllFormedByteBecomesOneReplacement) {
    const std::string r(charset::kReplacement);
    struct Case {
        std::string in, out;
    };
    const Case cases[] = {
        {"Цена", "Цена"},
        {"a\xC3(b", "a" + r + "(b"},
        {"\xE2\x82", r + r},
        {"x\xED\xA0\x80y", "x" + r + r + r + "y"},
        {"\xF0\x9F\x98\x80\xFF", "\xF0\x9F\x98\x80" + r},
    };
    for (const Case& c : cases) {
        std::string s = c.in;
        charset::makeValidUtf8(s);
        EXPECT_EQ(s, c.out) << testing::PrintToString(c.in);
        EXPECT_TRUE(charset::isValidUtf8(s));
    }
}

TEST(Utf16, PairsJoinLoneSurrogatesAreReplaced) {
    // "Я", U+1F600 as a pair, a lone high surrogate followed by "A", a lone low surrogate.
    const std::string le("\x2F\x04"
                         "\x3D\xD8\x00\xDE"
                         "\x3D\xD8"
                         "A\x00"
                         "\x00\xDC",
                         12);
    const std::string be("\x04\x2F"
                         "\xD8\x3D\xDE\x00"
                         "\xD8\x3D"
                         "\x00"
                         "A"
                         "\xDC\x00",
                         12);
    const std::string want =
        "Я\xF0\x9F\x98\x80" + std::string(charset::kReplacement) + "A" + std::string(charset::kReplacement);
    std::string a, b;
    charset::appendUtf16le(a, bytes(le), le.size() / 2);
    charset::appendUtf16be(b, bytes(be), be.size() / 2);
    EXPECT_EQ(a, want);
    EXPECT_EQ(b, want);
}

TEST(Latin1, EachByteIsItsCodePoint) {
    const std::string in("A\xE9\xFF", 3);
    std::string out = ">";
    charset::appendLatin1(out, bytes(in), in.size());
    EXPECT_EQ(out, ">Aé\xC3\xBF");
}

// The table gives what iconv gives, for every byte.
TEST(Cp1251, TableAgreesWithIconvForEveryByte) {
    for (int b = 0; b < 256; ++b) {
        const std::string in(1, char(b));
        std::string table, iconv;
        charset::appendCp1251(table, bytes(in), 1);
        ASSERT_TRUE(charset::toUtf8(iconv, "CP1251", in));
        EXPECT_EQ(table, iconv) << "byte " << b;
    }
    const std::string word = "\xCF\xF0\xE8\xE2\xE5\xF2, \xB8\xEB\xEA\xE0 \xB9 1 \x88";
    std::string out;
    charset::appendCp1251(out, bytes(word), word.size());
    EXPECT_EQ(out, "Привет, ёлка № 1 €");
}

TEST(ToUtf8, ConvertsAppendsAndReplaces) {
    std::string out = "начало: ";
    ASSERT_TRUE(charset::toUtf8(out, "KOI8-R", "\xF0\xD2\xC9\xD7\xC5\xD4"));
    EXPECT_EQ(out, "начало: Привет");

    // 98 has no place in cp1251; an odd last byte of UTF-16 is cut off.
    out.clear();
    ASSERT_TRUE(charset::toUtf8(out, "CP1251", "a\x98z", "?"));
    EXPECT_EQ(out, "a?z");
    out.clear();
    ASSERT_TRUE(charset::toUtf8(out, "UTF-16LE", std::string("\x2F\x04\x41", 3)));
    EXPECT_EQ(out, "Я" + std::string(charset::kReplacement));

    out = "kept";
    EXPECT_FALSE(charset::toUtf8(out, "NO-SUCH-CHARSET", "abc"));
    EXPECT_EQ(out, "kept");
}

// Replacements longer than the room first set aside: the output grows and
// nothing is lost or cut.
TEST(ToUtf8, LongReplacementsOnLargeInput) {
    const std::string in(100000, '\x98');
    std::string out;
    ASSERT_TRUE(charset::toUtf8(out, "CP1251", in, "<bad byte>"));
    ASSERT_EQ(out.size(), in.size() * 10);
    EXPECT_EQ(out.substr(out.size() - 10), "<bad byte>");
}

TEST(FromUtf8, ConvertsOrTellsWhy) {
    std::string out;
    EXPECT_EQ(charset::fromUtf8(out, "CP1251", "Привет, € №"), charset::Conversion::Done);
    EXPECT_EQ(out, "\xCF\xF0\xE8\xE2\xE5\xF2, \x88 \xB9");
    EXPECT_EQ(charset::fromUtf8(out, "CP1251", "中"), charset::Conversion::NotConvertible);
    EXPECT_EQ(charset::fromUtf8(out, "CP1251", "a\xC3("), charset::Conversion::NotConvertible);
    EXPECT_EQ(charset::fromUtf8(out, "NO-SUCH-CHARSET", "a"), charset::Conversion::UnknownSet);
    // UTF-8 to UTF-32 needs more room than the first guess.
    EXPECT_EQ(charset::fromUtf8(out, "UTF-32LE", std::string(1000, 'x')), charset::Conversion::Done);
    EXPECT_EQ(out.size(), 4000u);
}

} // namespace
