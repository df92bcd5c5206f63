// xlsx and xlsm (transitional and strict OOXML): the active sheet from the
// workbook part, shared strings, the number formats of the cell styles, and
// the cells of the sheet, read as the part inflates.

#include "reader/SheetData.h"
#include "reader/Zip.h"

#include "charset/Charset.h"

#include <charconv>
#include <cmath>
#include <functional>
#include <unordered_map>

namespace sheet {

using xml::Event;

namespace {

[[noreturn]] void damaged(const std::string& what) {
    throw OpenError("The workbook is damaged: " + what);
}

// Elements are told by their namespace: an extension element of the same
// local name (such as <x15:workbookPr> in an extLst) is not the main one.
enum : int { kMain = 1, kRelationships, kPackageRelationships };
constexpr xml::Namespace kNamespaces[] = {
    {"http://schemas.openxmlformats.org/spreadsheetml/2006/main", kMain},
    {"http://purl.oclc.org/ooxml/spreadsheetml/main", kMain}, // strict
    {"http://schemas.openxmlformats.org/officeDocument/2006/relationships", kRelationships},
    {"http://purl.oclc.org/ooxml/officeDocument/relationships", kRelationships}, // strict
    {"http://schemas.openxmlformats.org/package/2006/relationships", kPackageRelationships},
};

// Whether the element is in the namespace `id`. In a part that declares no
// namespace at all (some writers leave the declaration out) elements in
// none count too.
bool inNamespace(const xml::Scanner& sc, int id) {
    const int ns = sc.ns();
    return ns == id || (ns == xml::kNoNamespace && sc.rootNs() == xml::kNoNamespace);
}

// An element of the main namespace with this local name.
bool isMain(const xml::Scanner& sc, std::string_view local) {
    return sc.local() == local && inNamespace(sc, kMain);
}

bool endsWith(std::string_view s, std::string_view suffix) {
    return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

// The decoded value of the unprefixed attribute `name`.
std::string attrValue(const xml::Scanner& sc, std::string_view name) {
    std::string out;
    if (const xml::Attr* a = sc.plainAttr(name)) xml::decode(a->raw, out, true);
    return out;
}

struct Rel {
    std::string id, type, target;
};

std::string dirOf(const std::string& part) {
    const auto s = part.rfind('/');
    return s == std::string::npos ? std::string() : part.substr(0, s + 1);
}

// A relationship target resolved against the folder of its source part.
std::string resolve(const std::string& baseDir, const std::string& target) {
    std::string joined = !target.empty() && target[0] == '/' ? target.substr(1) : baseDir + target;
    std::vector<std::string> parts;
    std::size_t i = 0;
    while (i <= joined.size()) {
        auto e = joined.find('/', i);
        if (e == std::string::npos) e = joined.size();
        const std::string seg = joined.substr(i, e - i);
        if (seg == "..") {
            if (!parts.empty()) parts.pop_back();
        } else if (!seg.empty() && seg != ".") {
            parts.push_back(seg);
        }
        i = e + 1;
    }
    std::string out;
    for (const auto& p : parts) {
        if (!out.empty()) out += '/';
        out += p;
    }
    return out;
}

// Goes through the relationships of `part`; `keep` is shown each internal
// one (its target not yet resolved) and says whether it is wanted. Only the
// wanted ones are held, so that a part of millions of relationships costs
// no memory.
std::vector<Rel> readRels(ZipArchive& zip, const std::string& part,
                          const std::function<bool(const Rel&)>& keep) {
    const auto slash = part.rfind('/');
    const std::string relsPath =
        slash == std::string::npos ? "_rels/" + part + ".rels"
                                   : part.substr(0, slash + 1) + "_rels/" + part.substr(slash + 1) + ".rels";
    std::vector<Rel> rels;
    const auto idx = zip.find(relsPath);
    if (!idx) return rels;
    XmlPart x(zip, *idx, kNamespaces);
    auto& sc = x.scanner();
    for (Event e; (e = x.next()) != Event::Finished;) {
        if (e != Event::Start || sc.depth() != 2 || sc.local() != "Relationship" ||
            !inNamespace(sc, kPackageRelationships))
            continue;
        if (attrValue(sc, "TargetMode") == "External") continue;
        Rel r{attrValue(sc, "Id"), attrValue(sc, "Type"), attrValue(sc, "Target")};
        if (!keep(r) || rels.size() >= 16) // the callers take the first of each kind
            continue;
        r.target = resolve(dirOf(part), r.target);
        rels.push_back(std::move(r));
    }
    return rels;
}

bool parseUint(std::string_view s, std::uint64_t& v) {
    const auto r = std::from_chars(s.data(), s.data() + s.size(), v);
    return r.ec == std::errc() && r.ptr == s.data() + s.size();
}

bool truthy(std::string_view s) {
    return s == "1" || s == "true" || s == "on";
}

struct SheetRef {
    std::string name, relId;
};

struct WorkbookInfo {
    bool date1904 = false;
    std::size_t activeTab = 0;
    std::vector<SheetRef> sheets;
};

WorkbookInfo readWorkbook(ZipArchive& zip, std::uint64_t index, MemoryBudget& budget) {
    WorkbookInfo info;
    bool viewSeen = false;
    XmlPart x(zip, index, kNamespaces);
    auto& sc = x.scanner();
    bool inWorkbook = false;
    enum class Level2 { Other, BookViews, Sheets } level2 = Level2::Other;
    for (Event e; (e = x.next()) != Event::Finished;) {
        if (e != Event::Start) continue;
        const std::size_t depth = sc.depth();
        if (depth == 1) {
            inWorkbook = isMain(sc, "workbook");
        } else if (!inWorkbook) {
            continue;
        } else if (depth == 2) {
            level2 = isMain(sc, "bookViews") ? Level2::BookViews
                     : isMain(sc, "sheets")  ? Level2::Sheets
                                             : Level2::Other;
            if (isMain(sc, "workbookPr")) info.date1904 = truthy(attrValue(sc, "date1904"));
        } else if (depth == 3 && level2 == Level2::BookViews && !viewSeen && isMain(sc, "workbookView")) {
            viewSeen = true;
            std::uint64_t tab = 0;
            if (parseUint(attrValue(sc, "activeTab"), tab))
                info.activeTab = std::size_t(std::min<std::uint64_t>(tab, 1u << 20));
        } else if (depth == 3 && level2 == Level2::Sheets && isMain(sc, "sheet")) {
            SheetRef s{attrValue(sc, "name"), {}};
            // The relationship id is the attribute "id" of the relationships namespace.
            for (const xml::Attr& a : sc.attrs())
                if (xml::localName(a.name) == "id" && sc.attrNs(a) == kRelationships)
                    xml::decode(a.raw, s.relId, true);
            if (info.sheets.size() >= 100000) damaged("the workbook lists too many sheets");
            budget.reserve(info.sheets, 1);
            budget.charge(s.name.size() + s.relId.size());
            info.sheets.push_back(std::move(s));
        }
    }
    return info;
}

// The class (plain, date, currency) of every cell style.
std::vector<NumClass> readStyles(ZipArchive& zip, const std::string& part, MemoryBudget& budget) {
    std::vector<NumClass> xfs;
    const auto idx = zip.find(part);
    if (!idx) return xfs;
    std::unordered_map<std::uint64_t, NumClass> custom;
    // What one number format held in the map takes.
    constexpr std::size_t kFormatCost = 64;
    XmlPart x(zip, *idx, kNamespaces);
    auto& sc = x.scanner();
    bool inStyleSheet = false;
    enum class Level2 { Other, NumFmts, CellXfs } level2 = Level2::Other;
    for (Event e; (e = x.next()) != Event::Finished;) {
        if (e != Event::Start) continue;
        const std::size_t depth = sc.depth();
        if (depth == 1) {
            inStyleSheet = isMain(sc, "styleSheet");
        } else if (!inStyleSheet) {
            continue;
        } else if (depth == 2) {
            level2 = isMain(sc, "numFmts")   ? Level2::NumFmts
                     : isMain(sc, "cellXfs") ? Level2::CellXfs
                                             : Level2::Other;
        } else if (depth == 3 && level2 == Level2::NumFmts && isMain(sc, "numFmt")) {
            std::uint64_t id = 0;
            if (parseUint(attrValue(sc, "numFmtId"), id)) {
                const NumClass c = classifyFormatCode(attrValue(sc, "formatCode"));
                if (custom.insert_or_assign(id, c).second) budget.charge(kFormatCost);
            }
        } else if (depth == 3 && level2 == Level2::CellXfs && isMain(sc, "xf")) {
            std::uint64_t id = 0;
            parseUint(attrValue(sc, "numFmtId"), id);
            NumClass c = NumClass::Plain;
            if (const auto f = custom.find(id); f != custom.end())
                c = f->second;
            else if (id < 200)
                c = classifyBuiltin(int(id));
            if (xfs.size() >= 10'000'000) damaged("the styles part lists too many cell styles");
            budget.reserve(xfs, 1);
            xfs.push_back(c);
        }
    }
    budget.release(custom.size() * kFormatCost);
    return xfs;
}

// Reads the shared texts in order until `limit` of them are read.
void readSharedStrings(ZipArchive& zip, const std::string& part, SheetData& data, std::size_t limit) {
    const auto idx = zip.find(part);
    if (!idx) return;
    XmlPart x(zip, *idx, kNamespaces);
    auto& sc = x.scanner();
    // <sst><si><t> or <sst><si><r><t>; the <t> of a phonetic run <rPh> is
    // left out.
    bool inSst = false, inSi = false, inRun = false;
    std::size_t textDepth = 0; // of the <t> being read, 0 outside one
    std::string buf;
    for (Event e; (e = x.next()) != Event::Finished;) {
        switch (e) {
        case Event::Start: {
            const std::size_t depth = sc.depth();
            if (depth == 1) {
                inSst = isMain(sc, "sst");
            } else if (depth == 2) {
                inSi = inSst && isMain(sc, "si");
                inRun = false;
                buf.clear();
            } else if (depth == 3 && inSi) {
                inRun = isMain(sc, "r");
                if (isMain(sc, "t")) textDepth = 3;
            } else if (depth == 4 && inRun && isMain(sc, "t")) {
                textDepth = 4;
            }
            break;
        }
        case Event::End:
            if (sc.depth() == textDepth) {
                textDepth = 0;
            } else if (sc.depth() == 2 && inSi) {
                inSi = false;
                if (!buf.empty()) decodeOoxmlText(buf);
                if (data.shared.size() >= SheetData::kSharedBit)
                    damaged("the workbook holds too many shared texts");
                data.shared.add(buf, data.budget);
                if (data.shared.size() >= limit) return;
            }
            break;
        case Event::Text:
            if (textDepth) {
                sc.appendText(buf);
                if (buf.size() > kMaxTextBytes)
                    damaged("shared text " + std::to_string(data.shared.size()) + " is longer than " +
                            std::to_string(kMaxTextBytes >> 20) + " MiB");
            }
            break;
        default:
            break;
        }
    }
}

// "AB12" -> column 28, row 12. False when it is not a cell reference.
bool parseRef(std::string_view r, std::uint32_t& row, std::uint32_t& col) {
    std::size_t i = 0;
    std::uint64_t c = 0;
    while (i < r.size() && ((r[i] >= 'A' && r[i] <= 'Z') || (r[i] >= 'a' && r[i] <= 'z'))) {
        c = c * 26 + std::uint64_t((r[i] | 0x20) - 'a' + 1);
        if (c > 0xFFFFFFF) return false;
        ++i;
    }
    if (i == 0 || i == r.size()) return false;
    std::uint64_t rw = 0;
    if (!parseUint(r.substr(i), rw) || rw > 0xFFFFFFF) return false;
    row = std::uint32_t(rw);
    col = std::uint32_t(c);
    return true;
}

// "2024-03-14T14:30:00", "2024-03-14" or "14:30:00" as a date value.
bool parseIsoDate(std::string_view s, double& out) {
    auto num = [&](std::size_t pos, std::size_t len, int& v) {
        if (pos + len > s.size()) return false;
        const auto r = std::from_chars(s.data() + pos, s.data() + pos + len, v);
        return r.ec == std::errc() && r.ptr == s.data() + pos + len;
    };
    std::int64_t day = 0;
    std::size_t t = 0;
    if (s.size() >= 10 && s[4] == '-' && s[7] == '-') {
        int y, m, d;
        if (!num(0, 4, y) || !num(5, 2, m) || !num(8, 2, d) || m < 1 || m > 12 || d < 1 || d > 31)
            return false;
        day = daysFromCivil(y, unsigned(m), unsigned(d));
        if (s.size() == 10) {
            out = double(day);
            return true;
        }
        if (s[10] != 'T' && s[10] != ' ') return false;
        t = 11;
    }
    int h, mi, sec = 0;
    if (!num(t, 2, h) || s.size() < t + 5 || s[t + 2] != ':' || !num(t + 3, 2, mi)) return false;
    double frac = 0;
    if (s.size() >= t + 8 && s[t + 5] == ':') {
        if (!num(t + 6, 2, sec)) return false;
        if (s.size() > t + 8 && s[t + 8] == '.') {
            std::size_t e = t + 9;
            while (e < s.size() && s[e] >= '0' && s[e] <= '9')
                ++e;
            std::string f = "0." + std::string(s.substr(t + 9, e - t - 9));
            std::from_chars(f.data(), f.data() + f.size(), frac);
        }
    }
    if (h > 24 || mi > 59 || sec > 60) return false;
    out = double(day) + (h * 3600 + mi * 60 + sec + frac) / 86400.0;
    return true;
}

// A number, a date, a truth value, an error code or a shared text index is
// never longer than this; a longer one is refused as soon as it is that long.
constexpr std::size_t kMaxValueBytes = 1024;

// The cells of a sheet part: <worksheet><sheetData><row><c><v>, or
// <c><is><t>, or <c><is><r><t>. A text cell first holds its shared index with
// SheetData::kSharedBit set.
class SheetReader {
public:
    SheetReader(ZipArchive& zip, std::uint64_t index, const std::vector<NumClass>& xfs, bool date1904,
                SheetData& data)
        : x_(zip, index, kNamespaces), sc_(x_.scanner()), xfs_(xfs), date1904_(date1904), data_(data) {}

    // Reads the cells; returns the highest shared text index used, or -1.
    std::int64_t read() {
        for (Event e; (e = x_.next()) != Event::Finished;) {
            if (e == Event::Text) {
                appendText();
                continue;
            }
            if (!(e == Event::Start ? start(sc_.depth()) : end(sc_.depth()))) break;
        }
        return maxShared_;
    }

private:
    // The value type of a cell (its t attribute).
    enum class Type { Number, Shared, Inline, Formula, Bool, Error, Date };

    // An element starts; false when nothing further is wanted. Kept inside
    // the event loop (as end() is), which it runs for every element.
    [[gnu::always_inline]] bool start(std::size_t depth) {
        switch (depth) {
        case 2:
            inSheetData_ = isMain(sc_, "sheetData");
            break;
        case 3:
            inRow_ = inSheetData_ && isMain(sc_, "row");
            return !inRow_ || startRow();
        case 4:
            inCell_ = inRow_ && isMain(sc_, "c");
            return !inCell_ || startCell();
        case 5:
            inV_ = inCell_ && isMain(sc_, "v");
            inIs_ = inCell_ && isMain(sc_, "is");
            haveV_ = haveV_ || inV_;
            haveIs_ = haveIs_ || inIs_;
            break;
        case 6:
            inRun_ = inIs_ && isMain(sc_, "r");
            if (inIs_ && isMain(sc_, "t")) textDepth_ = 6;
            break;
        case 7:
            if (inRun_ && isMain(sc_, "t")) textDepth_ = 7;
            break;
        default:
            break;
        }
        return true;
    }

    // An element ends; false when the sheet data has ended.
    [[gnu::always_inline]] bool end(std::size_t depth) {
        if (depth == textDepth_) {
            textDepth_ = 0;
        } else if (depth == 5) {
            inV_ = inIs_ = false;
        } else if (depth == 2 && inSheetData_) {
            return false;
        } else if (depth == 4 && inCell_) {
            inCell_ = false;
            storeCell();
        }
        return true;
    }

    // A <row>: its number, given or the one after the last. False when the
    // row lies beyond the rows wanted (rows come in order).
    bool startRow() {
        std::uint64_t r = 0;
        if (const xml::Attr* a = sc_.plainAttr("r")) {
            if (!parseUint(a->raw, r) || r < 1 || r > data_.maxRow) damaged("a row number is out of range");
            if (r < row_) damaged("the rows are not in order");
            row_ = std::uint32_t(r);
        } else {
            if (row_ >= data_.maxRow) damaged("the sheet has more rows than the format allows");
            ++row_;
        }
        col_ = 0;
        return data_.wanted(row_);
    }

    // A <c>: its place, type and style. False when it lies beyond the rows
    // wanted.
    bool startCell() {
        type_ = Type::Number;
        style_ = 0;
        v_.clear();
        inlineText_.clear();
        haveV_ = haveIs_ = false;
        std::uint32_t r = row_, c = col_ + 1;
        for (const xml::Attr& a : sc_.attrs()) {
            if (a.name == "r") {
                if (!parseRef(a.raw, r, c))
                    damaged("a cell reference \"" + std::string(a.raw.substr(0, 40)) + "\" is not valid");
            } else if (a.name == "t") {
                const std::string_view t = a.raw;
                type_ = t == "s"           ? Type::Shared
                        : t == "inlineStr" ? Type::Inline
                        : t == "str"       ? Type::Formula
                        : t == "b"         ? Type::Bool
                        : t == "e"         ? Type::Error
                        : t == "d"         ? Type::Date
                                           : Type::Number;
            } else if (a.name == "s") {
                parseUint(a.raw, style_);
            }
        }
        if (c < 1 || c > data_.maxColumn || r < 1 || r > data_.maxRow)
            damaged("a cell reference lies beyond the sheet");
        row_ = r;
        col_ = c;
        textValue_ = type_ == Type::Formula || type_ == Type::Inline;
        return data_.wanted(row_);
    }

    // Text inside <v> or an inline <t>, held up to its limit.
    void appendText() {
        if (inV_) {
            sc_.appendText(v_);
            if (v_.size() > (textValue_ ? kMaxTextBytes : kMaxValueBytes))
                fail(textValue_
                         ? "holds a text longer than " + std::to_string(kMaxTextBytes >> 20) + " MiB"
                         : "holds a value of more than " + std::to_string(kMaxValueBytes) + " characters");
        } else if (textDepth_) {
            sc_.appendText(inlineText_);
            if (inlineText_.size() > kMaxTextBytes)
                fail("holds a text longer than " + std::to_string(kMaxTextBytes >> 20) + " MiB");
        }
    }

    // The cell just ended: its value by its type.
    void storeCell() {
        switch (type_) {
        case Type::Shared: {
            std::uint64_t i = 0;
            if (!haveV_) return;
            if (!parseUint(v_, i)) fail("refers to a shared text by a malformed index");
            if (i >= SheetData::kSharedBit)
                fail("refers to shared text " + std::to_string(i) + ", which cannot exist");
            maxShared_ = std::max<std::int64_t>(maxShared_, std::int64_t(i));
            data_.addStringRef(row_, col_, std::uint32_t(i) | SheetData::kSharedBit);
            return;
        }
        case Type::Inline: {
            std::string& t = haveIs_ ? inlineText_ : v_;
            decodeOoxmlText(t);
            data_.addText(row_, col_, t);
            return;
        }
        case Type::Formula:
            decodeOoxmlText(v_);
            data_.addText(row_, col_, v_);
            return;
        case Type::Bool:
            if (haveV_) data_.addBool(row_, col_, truthy(v_));
            return;
        case Type::Error:
            charset::makeValidUtf8(v_);
            data_.addError(row_, col_, v_);
            return;
        case Type::Date: {
            if (!haveV_ || v_.empty()) return;
            double d = 0;
            if (!parseIsoDate(v_, d) || !dateInRange(d))
                fail("holds a date that cannot be read: " + v_.substr(0, 40));
            data_.addDate(row_, col_, d);
            return;
        }
        case Type::Number:
            if (haveV_ && !v_.empty()) // else a formatted blank
                storeNumber();
            return;
        }
    }

    // A number cell: a date, a currency amount or a plain number by its style.
    void storeNumber() {
        double n = 0;
        const char* b = v_.data();
        const char* end = b + v_.size();
        while (b < end && *b == ' ')
            ++b;
        const auto res = std::from_chars(b, end, n);
        if (res.ec != std::errc() || res.ptr != end || !std::isfinite(n))
            fail("holds a number that cannot be read: " + v_.substr(0, 40));
        const NumClass cls = style_ < xfs_.size() ? xfs_[style_] : NumClass::Plain;
        std::int64_t cur = 0;
        if (cls == NumClass::Date && dateInRange(serialToDate(n, date1904_)))
            data_.addDate(row_, col_, serialToDate(n, date1904_));
        else if (cls == NumClass::Currency && toCurrency(n, cur))
            data_.addCurrency(row_, col_, cur);
        else
            data_.addNumber(row_, col_, n);
    }

    [[noreturn]] void fail(const std::string& what) const {
        damaged("the cell at row " + std::to_string(row_) + ", column " + std::to_string(col_) + " " + what);
    }

    XmlPart x_;
    xml::Scanner& sc_;
    const std::vector<NumClass>& xfs_;
    const bool date1904_;
    SheetData& data_;
    std::int64_t maxShared_ = -1;
    // Where the reading is.
    bool inSheetData_ = false, inRow_ = false, inCell_ = false, inIs_ = false, inRun_ = false, inV_ = false;
    std::size_t textDepth_ = 0; // of the <t> being read, 0 outside one
    std::uint32_t row_ = 0, col_ = 0;
    // The cell being read.
    Type type_ = Type::Number;
    std::uint64_t style_ = 0;
    std::string v_, inlineText_;
    bool haveV_ = false, haveIs_ = false, textValue_ = false;
};

bool isOds(ZipArchive& zip) {
    const auto m = zip.find("mimetype");
    if (!m) return !zip.find("[Content_Types].xml") && zip.find("content.xml");
    const std::string_view ods = "application/vnd.oasis.opendocument.spreadsheet";
    return zip.readPrefix(*m, ods.size()) == ods;
}

} // namespace

void decodeOoxmlText(std::string& s) {
    auto hex4 = [&](std::size_t i, std::uint32_t& v) {
        if (i + 7 > s.size() || s[i] != '_' || s[i + 1] != 'x' || s[i + 6] != '_') return false;
        v = 0;
        for (std::size_t k = i + 2; k < i + 6; ++k) {
            const char c = s[k];
            int d;
            if (c >= '0' && c <= '9')
                d = c - '0';
            else if (c >= 'a' && c <= 'f')
                d = c - 'a' + 10;
            else if (c >= 'A' && c <= 'F')
                d = c - 'A' + 10;
            else
                return false;
            v = v * 16 + std::uint32_t(d);
        }
        return true;
    };
    if (s.find("_x") != std::string::npos) {
        std::string out;
        out.reserve(s.size());
        std::size_t i = 0;
        while (i < s.size()) {
            std::uint32_t u;
            if (s[i] == '_' && hex4(i, u)) {
                i += 7;
                if (u >= 0xD800 && u <= 0xDBFF) {
                    std::uint32_t lo;
                    if (hex4(i, lo) && lo >= 0xDC00 && lo <= 0xDFFF) {
                        u = 0x10000 + ((u - 0xD800) << 10) + (lo - 0xDC00);
                        i += 7;
                    }
                }
                charset::appendCodePoint(out, u);
            } else {
                out += s[i++];
            }
        }
        s.swap(out);
    }
    charset::makeValidUtf8(s);
}

void loadZip(const std::string& path, SheetData& data) {
    ZipArchive zip(path, data.maxPartSize);
    if (isOds(zip))
        loadOds(zip, data);
    else
        loadXlsx(zip, data);
}

void loadXlsx(ZipArchive& zip, SheetData& data) {
    data.format = Format::Xlsx;
    data.maxRow = 1048576;
    data.maxColumn = 16384;
    // The workbook part, named by the package relationships.
    std::string wbPath;
    for (const Rel& r : readRels(zip, "", [](const Rel& r) { return endsWith(r.type, "/officeDocument"); })) {
        wbPath = r.target;
        break;
    }
    if (wbPath.empty()) wbPath = "xl/workbook.xml";
    const auto wbIndex = zip.find(wbPath);
    if (!wbIndex) {
        if (zip.find("EncryptedPackage")) throw OpenError("The workbook is encrypted and cannot be read");
        throw OpenError("The file is not a workbook of a known format: the zip archive holds no workbook");
    }
    if (endsWith(wbPath, ".bin"))
        throw OpenError("The workbook is in the binary xlsb format, which cannot be read; save it as xlsx");
    const WorkbookInfo info = readWorkbook(zip, *wbIndex, data.budget);
    if (info.sheets.empty()) damaged("the workbook lists no sheets");
    const SheetRef& sheet = info.sheets[info.activeTab < info.sheets.size() ? info.activeTab : 0];
    data.sheetName = sheet.name;
    charset::makeValidUtf8(data.sheetName);

    // Of the workbook's relationships only the sheet's, the styles and the
    // shared texts are wanted.
    const Rel *target = nullptr, *styles = nullptr, *sharedStrings = nullptr;
    const std::vector<Rel> rels = readRels(zip, wbPath, [&](const Rel& r) {
        return (!sheet.relId.empty() && r.id == sheet.relId) || endsWith(r.type, "/styles") ||
               endsWith(r.type, "/sharedStrings");
    });
    for (const Rel& r : rels) {
        if (!target && r.id == sheet.relId)
            target = &r;
        else if (!styles && endsWith(r.type, "/styles"))
            styles = &r;
        else if (!sharedStrings && endsWith(r.type, "/sharedStrings"))
            sharedStrings = &r;
    }

    std::vector<NumClass> xfs;
    if (styles) xfs = readStyles(zip, styles->target, data.budget);

    if (!target) damaged("the sheet \"" + data.sheetName + "\" has no part");
    const auto sheetIndex = zip.find(target->target);
    if (!sheetIndex) damaged("the part of the sheet \"" + data.sheetName + "\" is missing");
    const std::int64_t maxShared = SheetReader(zip, *sheetIndex, xfs, info.date1904, data).read();

    // The shared texts up to the highest one used.
    if (maxShared >= 0 && sharedStrings)
        readSharedStrings(zip, sharedStrings->target, data, std::size_t(maxShared) + 1);
    const std::size_t sharedCount = data.shared.size();
    for (const Cell& c : data.cells)
        if (c.kind == Kind::Text && (c.str & SheetData::kSharedBit) &&
            (c.str & ~SheetData::kSharedBit) >= sharedCount)
            damaged("the cell at row " + std::to_string(c.key >> 32) + ", column " +
                    std::to_string(std::uint32_t(c.key)) + " refers to shared text " +
                    std::to_string(c.str & ~SheetData::kSharedBit) + ", but the workbook holds only " +
                    std::to_string(sharedCount));
}

} // namespace sheet
