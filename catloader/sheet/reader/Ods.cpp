// ods (OpenDocument spreadsheet): the active table named in settings.xml and
// its cells in content.xml, with repeated rows and cells.

#include "reader/SheetData.h"
#include "reader/Zip.h"

#include "charset/Charset.h"

#include <charconv>
#include <cmath>

namespace sheet {

using xml::Event;

namespace {

[[noreturn]] void damaged(const std::string& what) { throw OpenError("The workbook is damaged: " + what); }

std::string decodedAttr(const xml::Attr* a) {
    std::string out;
    if (a)
        xml::decode(a->raw, out, true);
    return out;
}

// The name of the table in front when the file was saved, or empty.
std::string activeTableName(ZipArchive& zip) {
    const auto idx = zip.find("settings.xml");
    if (!idx)
        return {};
    XmlPart x(zip, *idx);
    auto& sc = x.scanner();
    bool inActive = false;
    std::string name;
    for (Event e; (e = x.next()) != Event::Finished;) {
        if (e == Event::Start && sc.local() == "config-item") {
            inActive = decodedAttr(sc.attr("name")) == "ActiveTable";
        } else if (e == Event::Text && inActive) {
            sc.appendText(name);
            if (name.size() > kMaxTextBytes)
                damaged("the name of the active table is longer than " + std::to_string(kMaxTextBytes >> 20) + " MiB");
        } else if (e == Event::End && sc.local() == "config-item" && inActive) {
            return name;
        }
    }
    return {};
}

bool parseDouble(std::string_view s, double& v) {
    const auto r = std::from_chars(s.data(), s.data() + s.size(), v);
    return r.ec == std::errc() && r.ptr == s.data() + s.size() && std::isfinite(v);
}

// An ISO date "2024-03-14" or date and time "2024-03-14T14:30:00[.5]".
bool parseDateValue(std::string_view s, double& out) {
    std::int64_t y = 0;
    int m = 0, d = 0;
    std::size_t i = 0;
    const bool neg = !s.empty() && s[0] == '-';
    if (neg)
        ++i;
    auto r = std::from_chars(s.data() + i, s.data() + s.size(), y);
    if (r.ec != std::errc() || r.ptr == s.data() + s.size() || *r.ptr != '-')
        return false;
    if (neg)
        y = -y;
    i = std::size_t(r.ptr - s.data()) + 1;
    r = std::from_chars(s.data() + i, s.data() + s.size(), m);
    if (r.ec != std::errc() || r.ptr == s.data() + s.size() || *r.ptr != '-')
        return false;
    i = std::size_t(r.ptr - s.data()) + 1;
    r = std::from_chars(s.data() + i, s.data() + s.size(), d);
    if (r.ec != std::errc() || m < 1 || m > 12 || d < 1 || d > 31 || y < -9999 || y > 99999)
        return false;
    const std::int64_t day = daysFromCivil(y, unsigned(m), unsigned(d));
    i = std::size_t(r.ptr - s.data());
    double secs = 0;
    if (i < s.size() && s[i] == 'T') {
        int h = 0, mi = 0;
        double sec = 0;
        ++i;
        r = std::from_chars(s.data() + i, s.data() + s.size(), h);
        if (r.ec != std::errc() || r.ptr == s.data() + s.size() || *r.ptr != ':')
            return false;
        i = std::size_t(r.ptr - s.data()) + 1;
        r = std::from_chars(s.data() + i, s.data() + s.size(), mi);
        if (r.ec != std::errc())
            return false;
        i = std::size_t(r.ptr - s.data());
        if (i < s.size() && s[i] == ':') {
            ++i;
            std::size_t e = i;
            while (e < s.size() && ((s[e] >= '0' && s[e] <= '9') || s[e] == '.'))
                ++e;
            if (!parseDouble(s.substr(i, e - i), sec))
                return false;
        }
        if (h < 0 || h > 24 || mi < 0 || mi > 59 || sec < 0 || sec >= 61)
            return false;
        secs = h * 3600.0 + mi * 60.0 + sec;
    }
    out = double(day) + secs / 86400.0;
    return true;
}

// A duration "PT14H30M00S" (also with days "P1DT2H") as a fraction of days.
bool parseTimeValue(std::string_view s, double& out) {
    std::size_t i = 0;
    bool neg = false;
    if (i < s.size() && s[i] == '-') {
        neg = true;
        ++i;
    }
    if (i >= s.size() || s[i] != 'P')
        return false;
    ++i;
    double total = 0;
    bool inTime = false;
    while (i < s.size()) {
        if (s[i] == 'T') {
            inTime = true;
            ++i;
            continue;
        }
        std::size_t e = i;
        while (e < s.size() && ((s[e] >= '0' && s[e] <= '9') || s[e] == '.'))
            ++e;
        if (e == i || e >= s.size())
            return false;
        double v = 0;
        if (!parseDouble(s.substr(i, e - i), v))
            return false;
        switch (s[e]) {
        case 'D': total += v * 86400; break;
        case 'H': total += v * 3600; break;
        case 'M':
            if (!inTime)
                return false; // months have no fixed length
            total += v * 60;
            break;
        case 'S': total += v; break;
        default: return false;
        }
        i = e + 1;
    }
    out = (neg ? -total : total) / 86400.0;
    return std::isfinite(out);
}

std::uint64_t repeatOf(const xml::Attr* a) {
    if (!a)
        return 1;
    std::uint64_t n = 1;
    const auto r = std::from_chars(a->raw.data(), a->raw.data() + a->raw.size(), n);
    if (r.ec != std::errc() || n < 1)
        return 1;
    return n;
}

// Reads the table named `wanted` (the first one when empty). False when no
// such table was found.
bool readTable(ZipArchive& zip, std::uint64_t index, const std::string& wanted, SheetData& data) {
    XmlPart x(zip, index);
    auto& sc = x.scanner();
    int tableDepth = 0;     // nesting of table:table elements
    bool inTarget = false;  // inside the wanted table (at depth 1)
    std::uint64_t nextRow = 1, row = 0, rowRepeat = 1;
    std::uint64_t col = 1;
    bool inCell = false;
    int skipDepth = 0; // inside an annotation or drawing of the cell
    int paragraphDepth = 0;
    int paragraphs = 0;
    std::uint64_t cellRepeat = 1;
    std::string officeType, calcType, value, dateValue, timeValue, boolValue, stringValue, text;
    bool haveString = false;
    bool formula = false;
    auto tooLong = [&]() {
        damaged("the cell at row " + std::to_string(row) + ", column " + std::to_string(col) +
                " holds a text longer than " + std::to_string(kMaxTextBytes >> 20) + " MiB");
    };

    auto emit = [&]() {
        if (row > data.maxRow || col > data.maxColumn)
            return;
        Kind kind = Kind::Empty;
        double d = 0;
        std::int64_t cur = 0;
        std::string* str = nullptr; // the text of a text or error cell
        const std::string& type = calcType == "error" ? calcType : officeType;
        if (type == "error") {
            kind = Kind::Error;
            str = &text;
        } else if (type == "float" || type == "percentage") {
            if (!parseDouble(value, d))
                damaged("a number cell holds \"" + value.substr(0, 40) + "\"");
            kind = Kind::Number;
        } else if (type == "currency") {
            if (!parseDouble(value, d))
                damaged("a currency cell holds \"" + value.substr(0, 40) + "\"");
            kind = toCurrency(d, cur) ? Kind::Currency : Kind::Number;
        } else if (type == "date") {
            if (!parseDateValue(dateValue, d) || !dateInRange(d))
                damaged("a date cell holds \"" + dateValue.substr(0, 40) + "\"");
            kind = Kind::Date;
        } else if (type == "time") {
            if (!parseTimeValue(timeValue, d) || !dateInRange(d))
                damaged("a time cell holds \"" + timeValue.substr(0, 40) + "\"");
            kind = Kind::Date;
        } else if (type == "boolean") {
            kind = Kind::Bool;
        } else if (type == "string") {
            kind = Kind::Text;
            str = haveString ? &stringValue : &text;
        } else if (formula || (paragraphs > 0 && !text.empty())) {
            // A formula without a value type gives text, also an empty one
            // (="" is written so).
            kind = Kind::Text;
            str = &text;
        } else {
            return;
        }
        const bool truth = boolValue == "true" || boolValue == "1";
        const std::uint64_t lastRow = std::min<std::uint64_t>(row + rowRepeat - 1, data.maxRow);
        const std::uint64_t rowEnd = data.rowLimit ? std::min<std::uint64_t>(lastRow, data.rowLimit) : lastRow;
        const std::uint64_t colEnd = std::min<std::uint64_t>(col + cellRepeat - 1, data.maxColumn);
        if (rowEnd < row || colEnd < col)
            return;
        if ((rowEnd - row + 1) * (colEnd - col + 1) > SheetData::kMaxCells - data.cells.size())
            throw OpenError("The workbook's sheet holds too many cells to be read");
        std::uint32_t s = 0;
        if (str) {
            charset::makeValidUtf8(*str);
            s = kind == Kind::Error ? data.errorString(*str) : data.addString(*str);
        }
        for (std::uint64_t r = row; r <= rowEnd; ++r)
            for (std::uint64_t c = col; c <= colEnd; ++c) {
                const auto rr = std::uint32_t(r), cc = std::uint32_t(c);
                switch (kind) {
                case Kind::Text: data.addStringRef(rr, cc, s); break;
                case Kind::Error: data.addErrorRef(rr, cc, s); break;
                case Kind::Number: data.addNumber(rr, cc, d); break;
                case Kind::Currency: data.addCurrency(rr, cc, cur); break;
                case Kind::Date: data.addDate(rr, cc, d); break;
                case Kind::Bool: data.addBool(rr, cc, truth); break;
                case Kind::Empty: break;
                }
            }
    };

    for (Event e; (e = x.next()) != Event::Finished;) {
        if (e == Event::Text) {
            if (inCell && skipDepth == 0 && paragraphDepth > 0) {
                sc.appendText(text);
                if (text.size() > kMaxTextBytes)
                    tooLong();
            }
            continue;
        }
        const auto l = sc.local();
        if (e == Event::Start) {
            if (l == "table" && xml::prefix(sc.name()) != "office") {
                ++tableDepth;
                if (tableDepth == 1) {
                    const std::string name = decodedAttr(sc.attr("name"));
                    if (wanted.empty() || name == wanted) {
                        inTarget = true;
                        data.sheetName = name;
                        charset::makeValidUtf8(data.sheetName);
                    }
                }
                continue;
            }
            if (!inTarget)
                continue;
            if (inCell) {
                if (skipDepth > 0 || l == "annotation" || l == "note" || xml::prefix(sc.name()) == "draw") {
                    ++skipDepth;
                    continue;
                }
                if (l == "p" || l == "h") {
                    if (paragraphDepth == 0 && paragraphs++ > 0)
                        text += '\n';
                    ++paragraphDepth;
                } else if (paragraphDepth > 0 && l == "s") {
                    text.append(std::min<std::uint64_t>(repeatOf(sc.attr("c")), 1000), ' ');
                } else if (paragraphDepth > 0 && l == "tab") {
                    text += '\t';
                } else if (paragraphDepth > 0 && l == "line-break") {
                    text += '\n';
                }
                if (text.size() > kMaxTextBytes)
                    tooLong();
                continue;
            }
            if (tableDepth != 1)
                continue;
            if (l == "table-row") {
                row = nextRow;
                rowRepeat = repeatOf(sc.attr("number-rows-repeated"));
                nextRow = row + std::min<std::uint64_t>(rowRepeat, 1u << 24);
                col = 1;
                if (data.rowLimit && row > data.rowLimit)
                    return true;
            } else if (l == "table-cell" || l == "covered-table-cell") {
                inCell = true;
                skipDepth = paragraphDepth = paragraphs = 0;
                cellRepeat = repeatOf(sc.attr("number-columns-repeated"));
                officeType.clear();
                calcType.clear();
                value.clear();
                dateValue.clear();
                timeValue.clear();
                boolValue.clear();
                stringValue.clear();
                text.clear();
                haveString = false;
                formula = false;
                for (const xml::Attr& a : sc.attrs()) {
                    const auto an = xml::localName(a.name);
                    if (an == "value-type") {
                        if (xml::prefix(a.name) == "calcext")
                            calcType = decodedAttr(&a);
                        else
                            officeType = decodedAttr(&a);
                    } else if (an == "value") {
                        value = decodedAttr(&a);
                    } else if (an == "date-value") {
                        dateValue = decodedAttr(&a);
                    } else if (an == "time-value") {
                        timeValue = decodedAttr(&a);
                    } else if (an == "boolean-value") {
                        boolValue = decodedAttr(&a);
                    } else if (an == "formula") {
                        formula = true;
                    } else if (an == "string-value") {
                        stringValue = decodedAttr(&a);
                        haveString = true;
                    }
                }
            }
            continue;
        }
        // End
        if (l == "table" && xml::prefix(sc.name()) != "office") {
            if (tableDepth == 1 && inTarget)
                return true;
            if (tableDepth > 0)
                --tableDepth;
            continue;
        }
        if (!inTarget)
            continue;
        if (inCell) {
            if (skipDepth > 0) {
                --skipDepth;
                continue;
            }
            if ((l == "p" || l == "h") && paragraphDepth > 0) {
                --paragraphDepth;
                continue;
            }
            if (l == "table-cell" || l == "covered-table-cell") {
                inCell = false;
                emit();
                col += std::min<std::uint64_t>(cellRepeat, 1u << 24);
            }
        }
    }
    return inTarget;
}

} // namespace

void loadOds(ZipArchive& zip, SheetData& data) {
    data.format = Format::Ods;
    data.maxRow = 1048576;
    data.maxColumn = 16384;
    if (const auto m = zip.find("META-INF/manifest.xml")) {
        XmlPart x(zip, *m);
        for (Event e; (e = x.next()) != Event::Finished;)
            if (e == Event::Start && x.scanner().local() == "encryption-data")
                throw OpenError("The workbook is encrypted and cannot be read");
    }
    const auto content = zip.find("content.xml");
    if (!content)
        damaged("the spreadsheet has no content.xml");
    const std::string active = activeTableName(zip);
    bool found = readTable(zip, *content, active, data);
    if (!found && !active.empty()) {
        // The table named active is not there (and nothing was read): the
        // first one stands in.
        found = readTable(zip, *content, std::string(), data);
    }
    if (!found)
        damaged("the spreadsheet holds no table");
}

} // namespace sheet
