#include "sheet/OperatorRegional.h"

#include <QLocale>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

namespace catloader {

namespace {

// A piece of a Qt date or time format: a field (a run of one pattern letter)
// or literal text (quoted or not, with '' read as one quote).
struct Piece {
    QChar letter; // the pattern letter of a field; null for literal text
    int count = 0;
    QString text; // literal text
    bool isField() const { return !letter.isNull(); }
};

// B, the period of the day, is a pattern letter of the locale data that Qt
// itself passes through; it is read here as morning or afternoon.
bool isQtPatternLetter(QChar c) {
    return QStringView(u"dMyHhmszaAtB").contains(c);
}

// Letters the reader takes for tokens wherever they stand: it has no quoting.
bool holdsReaderToken(const QString& literal) {
    for (const QChar c : literal)
        if (QStringView(u"dMyHhmst").contains(c)) return true;
    return false;
}

std::vector<Piece> split(const QString& format) {
    std::vector<Piece> pieces;
    auto literal = [&](const QString& text) {
        if (pieces.empty() || pieces.back().isField()) pieces.push_back(Piece{});
        pieces.back().text += text;
    };
    for (qsizetype i = 0; i < format.size();) {
        const QChar c = format[i];
        if (c == u'\'') {
            if (i + 1 < format.size() && format[i + 1] == u'\'') {
                literal(QStringLiteral("'"));
                i += 2;
                continue;
            }
            qsizetype end = format.indexOf(u'\'', i + 1);
            if (end < 0) end = format.size();
            literal(format.mid(i + 1, end - i - 1).replace(QLatin1String("''"), QLatin1String("'")));
            i = end + 1;
        } else if (isQtPatternLetter(c)) {
            qsizetype n = 1;
            while (i + n < format.size() && format[i + n] == c)
                ++n;
            // "AP" and "ap" are one field (morning or afternoon).
            if ((c == u'A' || c == u'a') && i + 1 < format.size() && format[i + 1].toLower() == u'p') n = 2;
            pieces.push_back(Piece{c, int(n), {}});
            i += n;
        } else {
            literal(QString(c));
            ++i;
        }
    }
    return pieces;
}

bool onlyOf(const QString& text, QStringView chars) {
    for (const QChar c : text)
        if (!chars.contains(c)) return false;
    return true;
}

// A Qt short date or long time format in the reader's tokens: a two-digit
// year is written with four digits, month names as numbers, weekday names and
// the time zone are left out, AM/PM (or the period of the day) is "tt"; literal text that holds a letter
// the reader would take for a token is left out, and between two fields of a
// time ":" stands in its place.
std::string readerFormat(const QString& qtFormat, bool time) {
    std::vector<Piece> pieces = split(qtFormat);
    std::vector<bool> keep(pieces.size(), true);
    auto dropLiteral = [&](std::size_t i, QStringView chars) {
        if (i < pieces.size() && !pieces[i].isField() && onlyOf(pieces[i].text, chars)) keep[i] = false;
    };
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        const Piece& p = pieces[i];
        if (!p.isField()) continue;
        if (p.letter == u't') { // the time zone, with the brackets or comma around it
            keep[i] = false;
            if (i > 0) dropLiteral(i - 1, u" ,([");
            dropLiteral(i + 1, u" )],");
        } else if (p.letter == u'z') { // milliseconds, with their separator
            keep[i] = false;
            if (i > 0) dropLiteral(i - 1, u".,:");
        } else if (p.letter == u'd' && p.count >= 3) { // the weekday's name
            keep[i] = false;
            dropLiteral(i + 1, u" ,.");
        }
    }
    // Literal text the reader cannot take as it stands.
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        if (!keep[i] || pieces[i].isField() || !holdsReaderToken(pieces[i].text)) continue;
        auto keptField = [&](std::size_t from, int step) {
            for (auto j = static_cast<std::ptrdiff_t>(from) + step;
                 j >= 0 && j < std::ptrdiff_t(pieces.size()); j += step)
                if (keep[std::size_t(j)]) return pieces[std::size_t(j)].isField();
            return false;
        };
        if (time && keptField(i, -1) && keptField(i, +1))
            pieces[i].text = QStringLiteral(":");
        else
            keep[i] = false;
    }
    QString out;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        if (!keep[i]) continue;
        const Piece& p = pieces[i];
        if (!p.isField()) {
            out += p.text;
        } else if (p.letter == u'y') {
            out += QLatin1String("yyyy");
        } else if (p.letter == u'M' && p.count >= 3) {
            out += QLatin1String("MM");
        } else if (p.letter == u'a' || p.letter == u'A' || p.letter == u'B') {
            out += QLatin1String("tt");
        } else {
            out += QString(std::min(p.count, 2), p.letter);
        }
    }
    return out.trimmed().toStdString();
}

#ifndef Q_OS_WIN
// The locale name of a category as the C library and Qt read it: LC_ALL, then
// the category's own variable, then LANG.
std::string localeName(const char* category) {
    for (const char* name : {"LC_ALL", category, "LANG"})
        if (const char* v = std::getenv(name); v && *v) return v;
    return {};
}

// Whether the reader has its own formats for the locale's language.
bool readerKnows(const std::string& locale) {
    const QString language = QString::fromStdString(locale.substr(0, locale.find_first_of("_.@-"))).toLower();
    static const QStringList known = {"ru", "uk", "be", "kk", "de",    "fr", "es",
                                      "it", "pt", "en", "c",  "posix", ""};
    return known.contains(language);
}
#endif

} // namespace

sheet::Regional operatorRegional() {
    const QLocale system = QLocale::system();
    sheet::Regional r;
    r.decimalSeparator = QString(system.decimalPoint()).toStdString();
    r.shortDate = readerFormat(system.dateFormat(QLocale::ShortFormat), false);
    r.longTime = readerFormat(system.timeFormat(QLocale::LongFormat), true);
#ifndef Q_OS_WIN
    // Elsewhere Qt knows a locale by its name only: keep the reader's formats
    // for the languages it knows (the Windows defaults of those languages).
    if (const std::string numeric = localeName("LC_NUMERIC"); readerKnows(numeric))
        r.decimalSeparator = sheet::Regional::fromLocaleName(numeric).decimalSeparator;
    if (const std::string time = localeName("LC_TIME"); readerKnows(time)) {
        const sheet::Regional known = sheet::Regional::fromLocaleName(time);
        r.shortDate = known.shortDate;
        r.longTime = known.longTime;
    }
#endif
    return r;
}

} // namespace catloader
