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

// Callers pass only what is wrong; the common opening of the message is added here.
[[noreturn]] void damaged(const std::string& what) {
    throw OpenError("The workbook is damaged: " + what);
}

// An absent attribute gives an empty string.
std::string decodedAttr(const xml::Attr* a) {
    std::string out;
    if (a) xml::decode(a->raw, out, true);
    return out;
}

// The name of the table in front when the file was saved, or empty.
std::string activeTableName(ZipArchive& zip) {
    // settings.xml may be missing. The caller then gets an empty name and reads the first table.
    const auto idx = zip.find("settings.xml");
    if (!idx) return {};
    XmlPart x(zip, *idx);
    auto& sc = x.scanner();
    bool inActive = false;
    std::string name;
    for (Event e; (e = x.next()) != Event::Finished;) {
        if (e == Event::Start && sc.local() == "config-item") {
            // Each config-item start sets or clears inActive, so only the text of the item named
            // ActiveTable is gathered. Text arriving in several events is appended.
            inActive = decodedAttr(sc.attr("name")) == "ActiveTable";
        } else if (e == Event::Text && inActive) {
            sc.appendText(name);
            if (name.size() > kMaxTextBytes)
                damaged("the name of the active table is longer than " + std::to_string(kMaxTextBytes >> 20) +
                        " MiB");
        } else if (e == Event::End && sc.local() == "config-item" && inActive) {
            // The first ActiveTable item to end gives the name, even an empty one.
            return name;
        }
    }
    return {};
}

bool parseDouble(std::string_view s, double& v) {
    const auto r = std::from_chars(s.data(), s.data() + s.size(), v);
    // The whole string must be one finite number: "12abc", "inf" and "" all fail.
    return r.ec == std::errc() && r.ptr == s.data() + s.size() && std::isfinite(v);
}

// An ISO date "2024-03-14" or date and time "2024-03-14T14:30:00[.5]".
bool parseDateValue(std::string_view s, double& out) {
    // 2024-03-14T14:30:00 gives daysFromCivil(2024, 3, 14) plus 52200/86400 (about 0.604) of a
    // day. A leading '-' makes the year negative, and text after the date other than T is ignored.
    std::int64_t y = 0;
    int m = 0, d = 0;
    std::size_t i = 0;
    const bool neg = !s.empty() && s[0] == '-';
    if (neg) ++i;
    auto r = std::from_chars(s.data() + i, s.data() + s.size(), y);
    if (r.ec != std::errc() || r.ptr == s.data() + s.size() || *r.ptr != '-') return false;
    if (neg) y = -y;
    i = std::size_t(r.ptr - s.data()) + 1;
    r = std::from_chars(s.data() + i, s.data() + s.size(), m);
    if (r.ec != std::errc() || r.ptr == s.data() + s.size() || *r.ptr != '-') return false;
    i = std::size_t(r.ptr - s.data()) + 1;
    r = std::from_chars(s.data() + i, s.data() + s.size(), d);
    // The day is checked only to lie in 1..31, not against its month.
    if (r.ec != std::errc() || m < 1 || m > 12 || d < 1 || d > 31 || y < -9999 || y > 99999) return false;
    const std::int64_t day = daysFromCivil(y, unsigned(m), unsigned(d));
    i = std::size_t(r.ptr - s.data());
    double secs = 0;
    if (i < s.size() && s[i] == 'T') {
        int h = 0, mi = 0;
        double sec = 0;
        ++i;
        r = std::from_chars(s.data() + i, s.data() + s.size(), h);
        if (r.ec != std::errc() || r.ptr == s.data() + s.size() || *r.ptr != ':') return false;
        i = std::size_t(r.ptr - s.data()) + 1;
        r = std::from_chars(s.data() + i, s.data() + s.size(), mi);
        if (r.ec != std::errc()) return false;
        i = std::size_t(r.ptr - s.data());
        if (i < s.size() && s[i] == ':') {
            ++i;
            // Seconds may carry a fraction, as 00.5. Digits and dots are cut out first because
            // parseDouble wants its whole string to be the number.
            std::size_t e = i;
            while (e < s.size() && ((s[e] >= '0' && s[e] <= '9') || s[e] == '.'))
                ++e;
            if (!parseDouble(s.substr(i, e - i), sec)) return false;
        }
        // Hour 24 and second 60 pass.
        if (h < 0 || h > 24 || mi < 0 || mi > 59 || sec < 0 || sec >= 61) return false;
        secs = h * 3600.0 + mi * 60.0 + sec;
    }
    out = double(day) + secs / 86400.0;
    return true;
}

// A duration "PT14H30M00S" (also with days "P1DT2H") as a fraction of days.
bool parseTimeValue(std::string_view s, double& out) {
    // Each number must be followed by its unit letter, and M is minutes only after T. PT14H30M00S
    // gives 52200 seconds (0.604 days); P1DT2H gives 93600 seconds (1.083 days). A bare "PT" gives
    // 0.
    std::size_t i = 0;
    bool neg = false;
    if (i < s.size() && s[i] == '-') {
        neg = true;
        ++i;
    }
    if (i >= s.size() || s[i] != 'P') return false;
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
        // Fails on a unit letter without a number, or on a number with nothing after it.
        if (e == i || e >= s.size()) return false;
        double v = 0;
        if (!parseDouble(s.substr(i, e - i), v)) return false;
        switch (s[e]) {
        case 'D':
            total += v * 86400;
            break;
        case 'H':
            total += v * 3600;
            break;
        case 'M':
            if (!inTime) return false; // months have no fixed length
            total += v * 60;
            break;
        case 'S':
            total += v;
            break;
        default:
            return false;
        }
        i = e + 1;
    }
    out = (neg ? -total : total) / 86400.0;
    return std::isfinite(out);
}

std::uint64_t repeatOf(const xml::Attr* a) {
    // A missing attribute, a count of 0, or text not starting with digits gives 1, so every row or
    // cell covers at least itself. Characters after the digits are ignored.
    if (!a) return 1;
    std::uint64_t n = 1;
    const auto r = std::from_chars(a->raw.data(), a->raw.data() + a->raw.size(), n);
    if (r.ec != std::errc() || n < 1) return 1;
    return n;
}

// The value attributes and the text of the cell being read.
struct OdsCell {
    // Every element started inside an annotation or drawing raises this, and every end lowers it,
    // so it returns to 0 where the skipped part ends.
    int skipDepth = 0; // inside an annotation or drawing of the cell
    // paragraphDepth is above 0 inside a p or h element. paragraphs counts the ones begun, so a
    // line break can be put between them.
    int paragraphDepth = 0;
    int paragraphs = 0;
    std::uint64_t repeat = 1;
    // calcType holds a calcext-prefixed value-type and officeType any other. The rest hold decoded
    // attribute values, and text holds the paragraphs' text.
    std::string officeType, calcType, value, dateValue, timeValue, boolValue, stringValue, text;
    // Tells an empty string-value apart from a missing one.
    bool haveString = false;
    bool formula = false;

    // Starts a cell from the attributes of its table:table-cell element.
    void start(const xml::Scanner& sc) {
        // One OdsCell is reused for every cell, so each field is reset here.
        skipDepth = paragraphDepth = paragraphs = 0;
        repeat = repeatOf(sc.attr("number-columns-repeated"));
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
};

// One pass over content.xml for the table named `wanted` (the first one when
// empty): finds the table, follows its rows and cells with their repeats, and
// stores each cell's value over the rows and columns it repeats to.
class TableReader {
public:
    // x_ is declared before sc_, so the part exists when its scanner is bound. wanted_ is kept by
    // reference, so the caller's string must outlive the reader.
    TableReader(ZipArchive& zip, std::uint64_t index, const std::string& wanted, SheetData& data)
        : x_(zip, index), sc_(x_.scanner()), wanted_(wanted), data_(data) {}

    // False when no such table was found.
    bool read() {
        for (Event e; (e = x_.next()) != Event::Finished;) {
            if (e == Event::Text) {
                // Text is kept only inside a cell's paragraph and outside any skipped part, so
                // whitespace between elements is dropped.
                if (inCell_ && cell_.skipDepth == 0 && cell_.paragraphDepth > 0) appendText();
                continue;
            }
            const auto l = sc_.local();
            // Returns early once a row lies past rowLimit or the wanted table ends. At the end of
            // the part it returns whether the table was begun, so a table cut short still counts
            // as found.
            if (e == Event::Start ? start(l) : end(l)) return true;
        }
        return inTarget_;
    }

private:
    static bool isTable(std::string_view local, std::string_view qname) {
        return local == "table" && xml::prefix(qname) != "office";
    }

    // An element starts; true when nothing further is wanted.
    bool start(std::string_view l) {
        // Tables are counted before any other test, so the depth stays right even when a table
        // starts inside a cell.
        if (isTable(l, sc_.name())) {
            startTable();
            return false;
        }
        if (!inTarget_) return false;
        if (inCell_) {
            startInCell(l);
            return false;
        }
        // Only rows and cells directly in the outermost table are read; those of a nested table
        // are passed over.
        if (tableDepth_ != 1) return false;
        if (l == "table-row") return startRow();
        if (l == "table-cell" || l == "covered-table-cell") {
            inCell_ = true;
            cell_.start(sc_);
        }
        return false;
    }

    // An element ends; true when the wanted table has ended.
    bool end(std::string_view l) {
        if (isTable(l, sc_.name())) {
            if (tableDepth_ == 1 && inTarget_) return true;
            if (tableDepth_ > 0) --tableDepth_;
            return false;
        }
        if (!inTarget_ || !inCell_) return false;
        // Ends inside a skipped part are taken first, one for each start that raised skipDepth.
        if (cell_.skipDepth > 0) {
            --cell_.skipDepth;
        } else if ((l == "p" || l == "h") && cell_.paragraphDepth > 0) {
            --cell_.paragraphDepth;
        } else if (l == "table-cell" || l == "covered-table-cell") {
            inCell_ = false;
            storeCell();
            // The column moves on even when storeCell stored nothing. Each step is capped at 2^24,
            // and storeCell already clamps to maxColumn.
            col_ += std::min<std::uint64_t>(cell_.repeat, 1u << 24);
        }
        return false;
    }

    // A table:table element. Tables may nest; only an outermost one, named
    // `wanted`, is read.
    void startTable() {
        ++tableDepth_;
        // Only a depth-1 table is matched against wanted_. An empty wanted_ takes the first one,
        // and its name is kept as the sheet's name.
        if (tableDepth_ != 1) return;
        const std::string name = decodedAttr(sc_.attr("name"));
        if (wanted_.empty() || name == wanted_) {
            inTarget_ = true;
            data_.sheetName = name;
            charset::makeValidUtf8(data_.sheetName);
        }
    }

    // True when the row lies beyond the rows wanted.
    bool startRow() {
        // Rows are numbered from nextRow_, which moves on by the row's repeat capped at 2^24.
        // After row 5 with repeat 3 the next row is 8, and each row starts again at column 1.
        row_ = nextRow_;
        rowRepeat_ = repeatOf(sc_.attr("number-rows-repeated"));
        nextRow_ = row_ + std::min<std::uint64_t>(rowRepeat_, 1u << 24);
        col_ = 1;
        // rowLimit 0 means no limit. Otherwise the first row past it ends the read.
        return data_.rowLimit && row_ > data_.rowLimit;
    }

    // An element inside a cell: paragraphs, spaces, tabs and line breaks make
    // the text; annotations and drawings are passed over.
    void startInCell(std::string_view l) {
        OdsCell& c = cell_;
        // Once inside an annotation, note or draw element, every nested start also raises
        // skipDepth, so end() can match them.
        if (c.skipDepth > 0 || l == "annotation" || l == "note" || xml::prefix(sc_.name()) == "draw") {
            ++c.skipDepth;
            return;
        }
        if (l == "p" || l == "h") {
            // Only a top-level paragraph after the first adds '\n'; text in nested paragraphs
            // joins directly.
            if (c.paragraphDepth == 0 && c.paragraphs++ > 0) c.text += '\n';
            ++c.paragraphDepth;
        } else if (c.paragraphDepth > 0 && l == "s") {
            // An s element stands for c spaces, at most 1000 per element.
            c.text.append(std::min<std::uint64_t>(repeatOf(sc_.attr("c")), 1000), ' ');
        } else if (c.paragraphDepth > 0 && l == "tab") {
            c.text += '\t';
        } else if (c.paragraphDepth > 0 && l == "line-break") {
            c.text += '\n';
        }
        if (c.text.size() > kMaxTextBytes) tooLong();
    }

    void appendText() {
        sc_.appendText(cell_.text);
        if (cell_.text.size() > kMaxTextBytes) tooLong();
    }

    [[noreturn]] void tooLong() const {
        damaged("the cell at row " + std::to_string(row_) + ", column " + std::to_string(col_) +
                " holds a text longer than " + std::to_string(kMaxTextBytes >> 20) + " MiB");
    }

    // The cell just ended: its value, stored at every row and column it
    // repeats to within the sheet (and the rows wanted).
    void storeCell() {
        OdsCell& c = cell_;
        // A cell starting past the sheet's limits is not stored.
        if (row_ > data_.maxRow || col_ > data_.maxColumn) return;
        Kind kind = Kind::Empty;
        double d = 0;
        std::int64_t cur = 0;
        std::string* str = nullptr; // the text of a text or error cell
        // A calcext error type overrides the office type, so such a cell reads as Error whatever
        // office:value-type says.
        const std::string& type = c.calcType == "error" ? c.calcType : c.officeType;
        if (type == "error") {
            kind = Kind::Error;
            str = &c.text;
        } else if (type == "float" || type == "percentage") {
            if (!parseDouble(c.value, d)) damaged("a number cell holds \"" + c.value.substr(0, 40) + "\"");
            kind = Kind::Number;
        } else if (type == "currency") {
            if (!parseDouble(c.value, d)) damaged("a currency cell holds \"" + c.value.substr(0, 40) + "\"");
            // A currency amount too large for ten-thousandths is kept as a plain number.
            kind = toCurrency(d, cur) ? Kind::Currency : Kind::Number;
        } else if (type == "date") {
            if (!parseDateValue(c.dateValue, d) || !dateInRange(d))
                damaged("a date cell holds \"" + c.dateValue.substr(0, 40) + "\"");
            kind = Kind::Date;
        } else if (type == "time") {
            if (!parseTimeValue(c.timeValue, d) || !dateInRange(d))
                damaged("a time cell holds \"" + c.timeValue.substr(0, 40) + "\"");
            kind = Kind::Date;
        } else if (type == "boolean") {
            kind = Kind::Bool;
        } else if (type == "string") {
            kind = Kind::Text;
            // A string-value, even an empty one, wins over the paragraph text.
            str = c.haveString ? &c.stringValue : &c.text;
        } else if (c.formula || (c.paragraphs > 0 && !c.text.empty())) {
            // A formula without a value type gives text, also an empty one
            // (="" is written so).
            kind = Kind::Text;
            str = &c.text;
        } else {
            return;
        }
        // The boolean is true only for "true" or "1".
        const bool truth = c.boolValue == "true" || c.boolValue == "1";
        // The block spans rowRepeat_ rows and c.repeat columns, clamped to the sheet and to
        // rowLimit. Row 5 with repeat 3 and column 4 with repeat 2 fill rows 5..7 and columns
        // 4..5, six cells.
        const std::uint64_t lastRow = std::min<std::uint64_t>(row_ + rowRepeat_ - 1, data_.maxRow);
        const std::uint64_t rowEnd =
            data_.rowLimit ? std::min<std::uint64_t>(lastRow, data_.rowLimit) : lastRow;
        const std::uint64_t colEnd = std::min<std::uint64_t>(col_ + c.repeat - 1, data_.maxColumn);
        if (rowEnd < row_ || colEnd < col_) return;
        // The whole block is checked against the cells still allowed before any is added, so one
        // huge repeat throws instead of filling memory.
        if ((rowEnd - row_ + 1) * (colEnd - col_ + 1) > SheetData::kMaxCells - data_.cells.size())
            throw OpenError("The workbook's sheet holds too many cells to be read");
        std::uint32_t s = 0;
        // The string is added once, and its number is given to every cell of the block.
        if (str) {
            charset::makeValidUtf8(*str);
            s = kind == Kind::Error ? data_.errorString(*str) : data_.addString(*str);
        }
        for (std::uint64_t r = row_; r <= rowEnd; ++r)
            for (std::uint64_t col = col_; col <= colEnd; ++col) {
                const auto rr = std::uint32_t(r), cc = std::uint32_t(col);
                switch (kind) {
                case Kind::Text:
                    data_.addStringRef(rr, cc, s);
                    break;
                case Kind::Error:
                    data_.addErrorRef(rr, cc, s);
                    break;
                case Kind::Number:
                    data_.addNumber(rr, cc, d);
                    break;
                case Kind::Currency:
                    data_.addCurrency(rr, cc, cur);
                    break;
                case Kind::Date:
                    data_.addDate(rr, cc, d);
                    break;
                case Kind::Bool:
                    data_.addBool(rr, cc, truth);
                    break;
                case Kind::Empty:
                    break;
                }
            }
    }

    XmlPart x_;
    xml::Scanner& sc_;
    const std::string& wanted_;
    SheetData& data_;
    int tableDepth_ = 0;    // nesting of table:table elements
    bool inTarget_ = false; // inside the wanted table (at depth 1)
    // row_ is the row being read and rowRepeat_ its repeat. nextRow_ is where the next table-row
    // starts.
    std::uint64_t nextRow_ = 1, row_ = 0, rowRepeat_ = 1;
    std::uint64_t col_ = 1;
    bool inCell_ = false;
    OdsCell cell_;
};

} // namespace

// The limits are set before reading because storeCell clamps to them. The encryption check comes
// first, then the active table is read, with the first table as a fallback.
void loadOds(ZipArchive& zip, SheetData& data) {
    data.format = Format::Ods;
    data.maxRow = 1048576;
    data.maxColumn = 16384;
    // An encryption-data element anywhere in the manifest ends the load. A missing manifest is no
    // error.
    if (const auto m = zip.find("META-INF/manifest.xml")) {
        XmlPart x(zip, *m);
        for (Event e; (e = x.next()) != Event::Finished;)
            if (e == Event::Start && x.scanner().local() == "encryption-data")
                throw OpenError("The workbook is encrypted and cannot be read");
    }
    const auto content = zip.find("content.xml");
    if (!content) damaged("the spreadsheet has no content.xml");
    const std::string active = activeTableName(zip);
    bool found = TableReader(zip, *content, active, data).read();
    if (!found && !active.empty()) {
        // The table named active is not there (and nothing was read): the
        // first one stands in.
        found = TableReader(zip, *content, std::string(), data).read();
    }
    if (!found) damaged("the spreadsheet holds no table");
}

} // namespace sheet
