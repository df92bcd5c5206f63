// xlsx and xlsm (transitional and strict OOXML): the active sheet from the
// workbook part, shared strings, the number formats of the cell styles, and
// the cells of the sheet, read as the part inflates.

#include "reader/SheetData.h"
#include "reader/Text.h"
#include "reader/Zip.h"

#include <charconv>
#include <cmath>
#include <unordered_map>

namespace sheet {

using xml::Event;

namespace {

[[noreturn]] void damaged(const std::string& what) { throw OpenError("The workbook is damaged: " + what); }

bool endsWith(std::string_view s, std::string_view suffix) {
    return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

std::string attrValue(const xml::Scanner& sc, std::string_view local) {
    std::string out;
    if (const xml::Attr* a = sc.attr(local))
        xml::decode(a->raw, out, true);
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
        if (e == std::string::npos)
            e = joined.size();
        const std::string seg = joined.substr(i, e - i);
        if (seg == "..") {
            if (!parts.empty())
                parts.pop_back();
        } else if (!seg.empty() && seg != ".") {
            parts.push_back(seg);
        }
        i = e + 1;
    }
    std::string out;
    for (const auto& p : parts) {
        if (!out.empty())
            out += '/';
        out += p;
    }
    return out;
}

std::vector<Rel> readRels(ZipArchive& zip, const std::string& part) {
    const auto slash = part.rfind('/');
    const std::string relsPath = slash == std::string::npos
                                     ? "_rels/" + part + ".rels"
                                     : part.substr(0, slash + 1) + "_rels/" + part.substr(slash + 1) + ".rels";
    std::vector<Rel> rels;
    const auto idx = zip.find(relsPath);
    if (!idx)
        return rels;
    XmlPart x(zip, *idx);
    for (Event e; (e = x.next()) != Event::Finished;) {
        if (e != Event::Start || x.scanner().local() != "Relationship")
            continue;
        if (attrValue(x.scanner(), "TargetMode") == "External")
            continue;
        rels.push_back({attrValue(x.scanner(), "Id"), attrValue(x.scanner(), "Type"),
                        resolve(dirOf(part), attrValue(x.scanner(), "Target"))});
    }
    return rels;
}

const Rel* relOfType(const std::vector<Rel>& rels, std::string_view typeSuffix) {
    for (const Rel& r : rels)
        if (endsWith(r.type, typeSuffix))
            return &r;
    return nullptr;
}

bool parseUint(std::string_view s, std::uint64_t& v) {
    const auto r = std::from_chars(s.data(), s.data() + s.size(), v);
    return r.ec == std::errc() && r.ptr == s.data() + s.size();
}

bool truthy(std::string_view s) { return s == "1" || s == "true" || s == "on"; }

struct SheetRef {
    std::string name, relId;
};

struct WorkbookInfo {
    bool date1904 = false;
    std::size_t activeTab = 0;
    std::vector<SheetRef> sheets;
};

WorkbookInfo readWorkbook(ZipArchive& zip, std::uint64_t index) {
    WorkbookInfo info;
    bool viewSeen = false;
    XmlPart x(zip, index);
    auto& sc = x.scanner();
    for (Event e; (e = x.next()) != Event::Finished;) {
        if (e != Event::Start)
            continue;
        const auto l = sc.local();
        if (l == "workbookPr") {
            info.date1904 = truthy(attrValue(sc, "date1904"));
        } else if (l == "workbookView" && !viewSeen) {
            viewSeen = true;
            std::uint64_t tab = 0;
            if (parseUint(attrValue(sc, "activeTab"), tab))
                info.activeTab = std::size_t(std::min<std::uint64_t>(tab, 1u << 20));
        } else if (l == "sheet") {
            SheetRef s{attrValue(sc, "name"), {}};
            // The relationship id is the attribute "id" of the relationships namespace.
            for (const xml::Attr& a : sc.attrs())
                if (xml::localName(a.name) == "id" && !xml::prefix(a.name).empty())
                    xml::decode(a.raw, s.relId, true);
            info.sheets.push_back(std::move(s));
            if (info.sheets.size() > 100000)
                damaged("the workbook lists too many sheets");
        }
    }
    return info;
}

// The class (plain, date, currency) of every cell style.
std::vector<NumClass> readStyles(ZipArchive& zip, const std::string& part) {
    std::vector<NumClass> xfs;
    const auto idx = zip.find(part);
    if (!idx)
        return xfs;
    std::unordered_map<std::uint64_t, NumClass> custom;
    int depthCellXfs = 0;
    XmlPart x(zip, *idx);
    auto& sc = x.scanner();
    for (Event e; (e = x.next()) != Event::Finished;) {
        if (e == Event::Start) {
            const auto l = sc.local();
            if (l == "numFmt") {
                std::uint64_t id = 0;
                if (parseUint(attrValue(sc, "numFmtId"), id))
                    custom[id] = classifyFormatCode(attrValue(sc, "formatCode"));
            } else if (l == "cellXfs") {
                ++depthCellXfs;
            } else if (l == "xf" && depthCellXfs > 0) {
                std::uint64_t id = 0;
                parseUint(attrValue(sc, "numFmtId"), id);
                NumClass c = NumClass::Plain;
                if (const auto f = custom.find(id); f != custom.end())
                    c = f->second;
                else if (id < 200)
                    c = classifyBuiltin(int(id));
                xfs.push_back(c);
                if (xfs.size() > 10'000'000)
                    damaged("the styles part lists too many cell styles");
            }
        } else if (e == Event::End && sc.local() == "cellXfs") {
            --depthCellXfs;
        }
    }
    return xfs;
}

// Reads the shared texts in order until `limit` of them are read.
void readSharedStrings(ZipArchive& zip, const std::string& part, std::vector<std::string>& out, std::size_t limit) {
    const auto idx = zip.find(part);
    if (!idx)
        return;
    XmlPart x(zip, *idx);
    auto& sc = x.scanner();
    bool inSi = false, inT = false;
    int phonetic = 0;
    std::string buf;
    for (Event e; (e = x.next()) != Event::Finished;) {
        switch (e) {
        case Event::Start: {
            const auto l = sc.local();
            if (l == "si") {
                inSi = true;
                buf.clear();
            } else if (l == "t") {
                inT = inSi && phonetic == 0;
            } else if (l == "rPh") {
                ++phonetic;
            }
            break;
        }
        case Event::End: {
            const auto l = sc.local();
            if (l == "si" && inSi) {
                decodeOoxmlText(buf);
                out.push_back(buf);
                inSi = false;
                if (out.size() >= limit)
                    return;
            } else if (l == "t") {
                inT = false;
            } else if (l == "rPh" && phonetic > 0) {
                --phonetic;
            }
            break;
        }
        case Event::Text:
            if (inT)
                sc.appendText(buf);
            break;
        default: break;
        }
    }
}

// "AB12" -> column 28, row 12. False when it is not a cell reference.
bool parseRef(std::string_view r, std::uint32_t& row, std::uint32_t& col) {
    std::size_t i = 0;
    std::uint64_t c = 0;
    while (i < r.size() && ((r[i] >= 'A' && r[i] <= 'Z') || (r[i] >= 'a' && r[i] <= 'z'))) {
        c = c * 26 + std::uint64_t((r[i] | 0x20) - 'a' + 1);
        if (c > 0xFFFFFFF)
            return false;
        ++i;
    }
    if (i == 0 || i == r.size())
        return false;
    std::uint64_t rw = 0;
    if (!parseUint(r.substr(i), rw) || rw > 0xFFFFFFF)
        return false;
    row = std::uint32_t(rw);
    col = std::uint32_t(c);
    return true;
}

// "2024-03-14T14:30:00", "2024-03-14" or "14:30:00" as a date value.
bool parseIsoDate(std::string_view s, double& out) {
    auto num = [&](std::size_t pos, std::size_t len, int& v) {
        if (pos + len > s.size())
            return false;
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
        if (s[10] != 'T' && s[10] != ' ')
            return false;
        t = 11;
    }
    int h, mi, sec = 0;
    if (!num(t, 2, h) || s.size() < t + 5 || s[t + 2] != ':' || !num(t + 3, 2, mi))
        return false;
    double frac = 0;
    if (s.size() >= t + 8 && s[t + 5] == ':') {
        if (!num(t + 6, 2, sec))
            return false;
        if (s.size() > t + 8 && s[t + 8] == '.') {
            std::size_t e = t + 9;
            while (e < s.size() && s[e] >= '0' && s[e] <= '9')
                ++e;
            std::string f = "0." + std::string(s.substr(t + 9, e - t - 9));
            std::from_chars(f.data(), f.data() + f.size(), frac);
        }
    }
    if (h > 24 || mi > 59 || sec > 60)
        return false;
    out = double(day) + (h * 3600 + mi * 60 + sec + frac) / 86400.0;
    return true;
}

// Shared texts are read after the sheet, and only as far as the sheet needs
// them: a text cell first holds its shared index with this bit set.
constexpr std::uint32_t kSharedBit = 0x80000000u;

// Reads the cells; returns the highest shared text index used, or -1.
std::int64_t readSheet(ZipArchive& zip, std::uint64_t index, const std::vector<NumClass>& xfs, bool date1904,
                       SheetData& data) {
    std::int64_t maxShared = -1;
    XmlPart x(zip, index);
    auto& sc = x.scanner();
    bool inSheetData = false;
    std::uint32_t row = 0, col = 0;
    // The cell being read.
    bool inCell = false, inV = false, inIs = false, inT = false;
    int phonetic = 0;
    std::string type;
    std::uint64_t style = 0;
    std::string v, inlineText;
    bool haveV = false, haveIs = false;

    auto fail = [&](const std::string& what) {
        damaged("the cell at row " + std::to_string(row) + ", column " + std::to_string(col) + " " + what);
    };

    for (Event e; (e = x.next()) != Event::Finished;) {
        if (e == Event::Text) {
            if (inV)
                sc.appendText(v);
            else if (inT)
                sc.appendText(inlineText);
            continue;
        }
        const auto l = sc.local();
        if (e == Event::Start) {
            if (!inSheetData) {
                if (l == "sheetData")
                    inSheetData = true;
                continue;
            }
            if (l == "row") {
                std::uint64_t r = 0;
                if (const xml::Attr* a = sc.attr("r")) {
                    if (!parseUint(a->raw, r) || r < 1 || r > data.maxRow)
                        damaged("a row number is out of range");
                    if (r < row)
                        damaged("the rows are not in order");
                    row = std::uint32_t(r);
                } else {
                    if (row >= data.maxRow)
                        damaged("the sheet has more rows than the format allows");
                    ++row;
                }
                col = 0;
                if (!data.wanted(row))
                    return maxShared; // rows come in order: nothing further is wanted
            } else if (l == "c") {
                inCell = true;
                type.clear();
                style = 0;
                v.clear();
                inlineText.clear();
                haveV = haveIs = false;
                std::uint32_t r = row, c = col + 1;
                for (const xml::Attr& a : sc.attrs()) {
                    const auto an = xml::localName(a.name);
                    if (an == "r") {
                        if (!parseRef(a.raw, r, c))
                            damaged("a cell reference \"" + std::string(a.raw) + "\" is not valid");
                    } else if (an == "t") {
                        type.assign(a.raw);
                    } else if (an == "s") {
                        parseUint(a.raw, style);
                    }
                }
                if (c < 1 || c > data.maxColumn || r < 1 || r > data.maxRow)
                    damaged("a cell reference lies beyond the sheet");
                row = r;
                col = c;
                if (!data.wanted(row))
                    return maxShared;
            } else if (inCell && l == "v") {
                inV = true;
                haveV = true;
            } else if (inCell && l == "is") {
                inIs = true;
                haveIs = true;
            } else if (inIs && l == "t") {
                inT = phonetic == 0;
            } else if (inIs && l == "rPh") {
                ++phonetic;
            }
            continue;
        }
        // End
        if (!inSheetData)
            continue;
        if (l == "v") {
            inV = false;
        } else if (l == "t") {
            inT = false;
        } else if (l == "rPh") {
            if (phonetic > 0)
                --phonetic;
        } else if (l == "is") {
            inIs = false;
        } else if (l == "sheetData") {
            return maxShared;
        } else if (l == "c" && inCell) {
            inCell = false;
            if (type == "s") {
                std::uint64_t i = 0;
                if (!haveV)
                    continue;
                if (!parseUint(v, i))
                    fail("refers to a shared text by a malformed index");
                if (i >= kSharedBit)
                    fail("refers to shared text " + std::to_string(i) + ", which cannot exist");
                maxShared = std::max<std::int64_t>(maxShared, std::int64_t(i));
                data.addStringRef(row, col, std::uint32_t(i) | kSharedBit);
            } else if (type == "inlineStr") {
                std::string& t = haveIs ? inlineText : v;
                decodeOoxmlText(t);
                data.addText(row, col, t);
            } else if (type == "str") {
                decodeOoxmlText(v);
                data.addText(row, col, v);
            } else if (type == "b") {
                if (!haveV)
                    continue;
                data.addBool(row, col, truthy(v));
            } else if (type == "e") {
                text::makeValidUtf8(v);
                data.addError(row, col, v);
            } else if (type == "d") {
                if (!haveV || v.empty())
                    continue;
                double d = 0;
                if (!parseIsoDate(v, d) || !dateInRange(d))
                    fail("holds a date that cannot be read: " + v);
                data.addDate(row, col, d);
            } else {
                if (!haveV || v.empty())
                    continue; // a formatted blank
                double n = 0;
                const char* b = v.data();
                const char* end = b + v.size();
                while (b < end && *b == ' ')
                    ++b;
                const auto res = std::from_chars(b, end, n);
                if (res.ec != std::errc() || res.ptr != end || !std::isfinite(n))
                    fail("holds a number that cannot be read: " + v.substr(0, 40));
                const NumClass cls = style < xfs.size() ? xfs[style] : NumClass::Plain;
                std::int64_t cur = 0;
                if (cls == NumClass::Date && dateInRange(serialToDate(n, date1904)))
                    data.addDate(row, col, serialToDate(n, date1904));
                else if (cls == NumClass::Currency && toCurrency(n, cur))
                    data.addCurrency(row, col, cur);
                else
                    data.addNumber(row, col, n);
            }
        }
    }
    return maxShared;
}

bool isOds(ZipArchive& zip) {
    const auto m = zip.find("mimetype");
    if (!m)
        return !zip.find("[Content_Types].xml") && zip.find("content.xml");
    const std::string t = zip.read(*m);
    return t.rfind("application/vnd.oasis.opendocument.spreadsheet", 0) == 0;
}

} // namespace

void decodeOoxmlText(std::string& s) {
    auto hex4 = [&](std::size_t i, std::uint32_t& v) {
        if (i + 7 > s.size() || s[i] != '_' || s[i + 1] != 'x' || s[i + 6] != '_')
            return false;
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
                text::appendCodePoint(out, u);
            } else {
                out += s[i++];
            }
        }
        s.swap(out);
    }
    text::makeValidUtf8(s);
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
    for (const Rel& r : readRels(zip, ""))
        if (endsWith(r.type, "/officeDocument")) {
            wbPath = r.target;
            break;
        }
    if (wbPath.empty())
        wbPath = "xl/workbook.xml";
    const auto wbIndex = zip.find(wbPath);
    if (!wbIndex) {
        if (zip.find("EncryptedPackage"))
            throw OpenError("The workbook is encrypted and cannot be read");
        throw OpenError("The file is not a workbook of a known format: the zip archive holds no workbook");
    }
    if (endsWith(wbPath, ".bin"))
        throw OpenError("The workbook is in the binary xlsb format, which cannot be read; save it as xlsx");
    const WorkbookInfo info = readWorkbook(zip, *wbIndex);
    const std::vector<Rel> rels = readRels(zip, wbPath);

    std::vector<NumClass> xfs;
    if (const Rel* r = relOfType(rels, "/styles"))
        xfs = readStyles(zip, r->target);

    if (info.sheets.empty())
        damaged("the workbook lists no sheets");
    const SheetRef& sheet = info.sheets[info.activeTab < info.sheets.size() ? info.activeTab : 0];
    data.sheetName = sheet.name;
    text::makeValidUtf8(data.sheetName);
    const Rel* target = nullptr;
    for (const Rel& r : rels)
        if (r.id == sheet.relId)
            target = &r;
    if (!target)
        damaged("the sheet \"" + data.sheetName + "\" has no part");
    const auto sheetIndex = zip.find(target->target);
    if (!sheetIndex)
        damaged("the part of the sheet \"" + data.sheetName + "\" is missing");
    const std::int64_t maxShared = readSheet(zip, *sheetIndex, xfs, info.date1904, data);

    // The shared texts up to the highest one used; the texts of the sheet's
    // own cells go after them.
    std::vector<std::string> shared;
    if (maxShared >= 0) {
        if (const Rel* r = relOfType(rels, "/sharedStrings"))
            readSharedStrings(zip, r->target, shared, std::size_t(maxShared) + 1);
    }
    const std::uint32_t sharedCount = std::uint32_t(shared.size());
    for (const Cell& c : data.cells)
        if (c.kind == Kind::Text && (c.str & kSharedBit) && (c.str & ~kSharedBit) >= sharedCount)
            damaged("the cell at row " + std::to_string(c.key >> 32) + ", column " +
                    std::to_string(std::uint32_t(c.key)) + " refers to shared text " +
                    std::to_string(c.str & ~kSharedBit) + ", but the workbook holds only " +
                    std::to_string(sharedCount));
    for (Cell& c : data.cells)
        if (c.kind == Kind::Text || c.kind == Kind::Error)
            c.str = (c.str & kSharedBit) ? (c.str & ~kSharedBit) : c.str + sharedCount;
    for (std::string& s : data.strings)
        shared.push_back(std::move(s));
    data.strings = std::move(shared);
}

} // namespace sheet
