#include "reader/Csv.h"

#include "reader/SheetData.h"

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>

namespace sheet {

namespace {

// ---- encodings ---------------------------------------------------------------

enum class Encoding { Utf8, Utf8Repaired, Cp1251 };

// Windows-1251, bytes 0x80..0xFF; 0x98 has no character.
constexpr std::uint16_t kCp1251High[128] = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021, 0x20AC, 0x2030, 0x0409, 0x2039, 0x040A,
    0x040C, 0x040B, 0x040F, 0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0xFFFD, 0x2122,
    0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F, 0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6,
    0x00A7, 0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407, 0x00B0, 0x00B1, 0x0406, 0x0456,
    0x0491, 0x00B5, 0x00B6, 0x00B7, 0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457, 0x0410,
    0x0411, 0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0417, 0x0418, 0x0419, 0x041A, 0x041B, 0x041C, 0x041D,
    0x041E, 0x041F, 0x0420, 0x0421, 0x0422, 0x0423, 0x0424, 0x0425, 0x0426, 0x0427, 0x0428, 0x0429, 0x042A,
    0x042B, 0x042C, 0x042D, 0x042E, 0x042F, 0x0430, 0x0431, 0x0432, 0x0433, 0x0434, 0x0435, 0x0436, 0x0437,
    0x0438, 0x0439, 0x043A, 0x043B, 0x043C, 0x043D, 0x043E, 0x043F, 0x0440, 0x0441, 0x0442, 0x0443, 0x0444,
    0x0445, 0x0446, 0x0447, 0x0448, 0x0449, 0x044A, 0x044B, 0x044C, 0x044D, 0x044E, 0x044F};

void putCodePoint(std::string& out, std::uint32_t cp) {
    if (cp < 0x80) {
        out += char(cp);
    } else if (cp < 0x800) {
        out += char(0xC0 | (cp >> 6));
        out += char(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += char(0xE0 | (cp >> 12));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    } else {
        out += char(0xF0 | (cp >> 18));
        out += char(0x80 | ((cp >> 12) & 0x3F));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    }
}

// The UTF-8 form of each high byte of Windows-1251: its length, then its bytes.
struct Cp1251Utf8 {
    std::array<std::array<char, 4>, 128> bytes{};
    Cp1251Utf8() {
        for (std::size_t i = 0; i < 128; ++i) {
            std::string s;
            putCodePoint(s, kCp1251High[i]);
            bytes[i][0] = char(s.size());
            std::memcpy(&bytes[i][1], s.data(), s.size());
        }
    }
};
const Cp1251Utf8 kCp1251Utf8;

// The length of the well-formed UTF-8 sequence at p (at most `left` bytes),
// or 0 when it is ill-formed: no overlong forms, no surrogates, nothing
// beyond U+10FFFF.
std::size_t utf8Sequence(const unsigned char* p, std::size_t left) {
    const unsigned char b = p[0];
    auto cont = [&](std::size_t i) { return i < left && (p[i] & 0xC0) == 0x80; };
    if (b < 0x80)
        return 1;
    if (b >= 0xC2 && b <= 0xDF)
        return cont(1) ? 2 : 0;
    if (b >= 0xE0 && b <= 0xEF) {
        if (!cont(1) || !cont(2))
            return 0;
        if ((b == 0xE0 && p[1] < 0xA0) || (b == 0xED && p[1] >= 0xA0))
            return 0;
        return 3;
    }
    if (b >= 0xF0 && b <= 0xF4) {
        if (!cont(1) || !cont(2) || !cont(3))
            return 0;
        if ((b == 0xF0 && p[1] < 0x90) || (b == 0xF4 && p[1] >= 0x90))
            return 0;
        return 4;
    }
    return 0;
}

bool wellFormedUtf8(std::string_view s) {
    const auto* p = reinterpret_cast<const unsigned char*>(s.data());
    const std::size_t n = s.size();
    std::size_t i = 0;
    while (i < n) {
        // Eight plain ASCII bytes at a time.
        if (i + 8 <= n) {
            std::uint64_t w;
            std::memcpy(&w, p + i, 8);
            if ((w & 0x8080808080808080ull) == 0) {
                i += 8;
                continue;
            }
        }
        const std::size_t len = utf8Sequence(p + i, n - i);
        if (len == 0)
            return false;
        i += len;
    }
    return true;
}

// UTF-16 (with the byte-order mark already skipped) to UTF-8; a lone
// surrogate and an odd last byte become U+FFFD.
void utf16ToUtf8(std::string_view in, bool bigEndian, std::string& out) {
    const auto* p = reinterpret_cast<const unsigned char*>(in.data());
    const std::size_t units = in.size() / 2;
    auto unit = [&](std::size_t i) -> std::uint32_t {
        return bigEndian ? (std::uint32_t(p[2 * i]) << 8 | p[2 * i + 1]) : (std::uint32_t(p[2 * i + 1]) << 8 | p[2 * i]);
    };
    for (std::size_t i = 0; i < units; ++i) {
        const std::uint32_t u = unit(i);
        if (u < 0x80) {
            out += char(u);
        } else if (u >= 0xD800 && u <= 0xDBFF && i + 1 < units && unit(i + 1) >= 0xDC00 && unit(i + 1) <= 0xDFFF) {
            putCodePoint(out, 0x10000 + ((u - 0xD800) << 10) + (unit(i + 1) - 0xDC00));
            ++i;
        } else if (u >= 0xD800 && u <= 0xDFFF) {
            putCodePoint(out, 0xFFFD);
        } else {
            putCodePoint(out, u);
        }
    }
    if (in.size() % 2)
        putCodePoint(out, 0xFFFD);
}

// ---- the file ----------------------------------------------------------------

std::string readWhole(const std::string& path, MemoryBudget& budget) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        throw OpenError("The file cannot be read: " + path + " (" + std::strerror(errno) + ")");
    struct stat st {};
    if (::fstat(fileno(f), &st) != 0) {
        std::fclose(f);
        throw OpenError("The file cannot be read: " + path);
    }
    const std::uint64_t size = std::uint64_t(st.st_size);
    std::string bytes;
    try {
        budget.charge(size);
        bytes.resize(std::size_t(size));
    } catch (...) {
        std::fclose(f);
        throw;
    }
    const std::size_t got = std::fread(bytes.data(), 1, bytes.size(), f);
    const bool failed = std::ferror(f);
    std::fclose(f);
    if (failed)
        throw OpenError("The file cannot be read: " + path);
    bytes.resize(got); // a file that shrank meanwhile
    return bytes;
}

std::string baseName(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const std::size_t dot = name.find_last_of('.');
    if (dot != std::string::npos && dot > 0)
        name.resize(dot);
    return name;
}

// ---- records -----------------------------------------------------------------

constexpr char kSeparators[] = {';', ',', '\t'};

// Field counts of the first records of `sample` split by `sep`, skipping
// blank lines. The last record is left out when the sample cuts it short,
// unless it is the only one.
std::vector<std::size_t> fieldCounts(std::string_view sample, bool cut, char sep) {
    constexpr std::size_t kRecords = 20;
    std::vector<std::size_t> counts;
    std::size_t i = 0;
    const std::size_t n = sample.size();
    while (i < n && counts.size() < kRecords) {
        std::size_t fields = 1;
        bool blank = true;
        bool complete = false;
        bool quoted = false;
        bool fieldStart = true;
        while (i < n) {
            const char c = sample[i];
            if (quoted) {
                if (c == '"') {
                    if (i + 1 < n && sample[i + 1] == '"')
                        ++i;
                    else
                        quoted = false;
                }
                ++i;
                continue;
            }
            if (c == '\r' || c == '\n') {
                i += (c == '\r' && i + 1 < n && sample[i + 1] == '\n') ? 2 : 1;
                complete = true;
                break;
            }
            blank = false;
            if (c == sep) {
                ++fields;
                fieldStart = true;
            } else {
                if (c == '"' && fieldStart)
                    quoted = true;
                fieldStart = false;
            }
            ++i;
        }
        if (i >= n && !complete && cut && !counts.empty())
            break;
        if (!blank)
            counts.push_back(fields);
    }
    return counts;
}

// Of ';', ',' and tab, the one that splits the most of the first records into
// the number of fields most of them share (one field does not count as split).
char detectSeparator(std::string_view text) {
    constexpr std::size_t kSample = 64 * 1024;
    const bool cut = text.size() > kSample;
    const std::string_view sample = text.substr(0, kSample);
    char best = ';';
    std::size_t bestScore = 0;
    for (const char sep : kSeparators) {
        const std::vector<std::size_t> counts = fieldCounts(sample, cut, sep);
        std::size_t score = 0;
        for (const std::size_t candidate : counts) {
            if (candidate < 2)
                continue;
            std::size_t same = 0;
            for (const std::size_t c : counts)
                same += c == candidate;
            score = std::max(score, same);
        }
        if (score > bestScore) {
            bestScore = score;
            best = sep;
        }
    }
    return best;
}

class Parser {
public:
    Parser(std::string_view text, Encoding encoding, char sep, SheetData& data)
        : text_(text), encoding_(encoding), sep_(sep), data_(data) {
        stop_['\r'] = stop_['\n'] = stop_[static_cast<unsigned char>(sep)] = true;
    }
    ~Parser() { data_.budget.release(std::uint64_t(scratch_.capacity()) + converted_.capacity()); }
    Parser(const Parser&) = delete;
    Parser& operator=(const Parser&) = delete;

    void run() {
        std::uint32_t row = 1;
        while (pos_ < text_.size()) {
            if (!data_.wanted(row))
                return;
            if (row > data_.maxRow)
                throw OpenError("The file holds more than " + std::to_string(data_.maxRow) +
                                " rows, more than a sheet can hold");
            readRecord(row);
            ++row;
        }
    }

private:
    void readRecord(std::uint32_t row) {
        std::uint32_t column = 1;
        for (;;) {
            const std::uint64_t fieldLine = line_;
            std::string_view field = readField(fieldLine);
            if (!field.empty()) {
                if (column > data_.maxColumn)
                    throw OpenError("The file is damaged: line " + std::to_string(fieldLine) + " holds more than " +
                                    std::to_string(data_.maxColumn) + " fields, more than a sheet can hold");
                store(row, column, field, fieldLine);
            }
            if (pos_ >= text_.size())
                return;
            const char c = text_[pos_];
            if (c == sep_) {
                ++pos_;
                if (column < 0xFFFFFFFFu)
                    ++column;
                continue;
            }
            // A line break ends the record: CR LF, LF or a lone CR.
            pos_ += (c == '\r' && pos_ + 1 < text_.size() && text_[pos_ + 1] == '\n') ? 2 : 1;
            ++line_;
            return;
        }
    }

    // The field at pos_, its quotes undone; pos_ is left on the separator or
    // line break after it, or at the end.
    std::string_view readField(std::uint64_t fieldLine) {
        const std::size_t n = text_.size();
        if (pos_ >= n || text_[pos_] != '"') {
            const std::size_t start = pos_;
            while (pos_ < n && !stop_[static_cast<unsigned char>(text_[pos_])])
                ++pos_;
            return text_.substr(start, pos_ - start);
        }
        scratch_.clear();
        ++pos_;
        for (;;) {
            const char* base = text_.data();
            const void* q = std::memchr(base + pos_, '"', n - pos_);
            if (!q)
                throw OpenError("The file is damaged: the quote that opens a field at line " +
                                std::to_string(fieldLine) + " is never closed");
            const std::size_t at = std::size_t(static_cast<const char*>(q) - base);
            append(text_.substr(pos_, at - pos_), fieldLine);
            countLines(pos_, at);
            pos_ = at + 1;
            if (pos_ < n && text_[pos_] == '"') {
                append("\"", fieldLine);
                ++pos_;
                continue;
            }
            break;
        }
        // Whatever follows the closing quote up to the separator is kept as
        // it stands, as office suites do.
        const std::size_t start = pos_;
        while (pos_ < n && !stop_[static_cast<unsigned char>(text_[pos_])])
            ++pos_;
        append(text_.substr(start, pos_ - start), fieldLine);
        return scratch_;
    }

    void append(std::string_view part, std::uint64_t fieldLine) {
        if (part.size() > kMaxTextBytes - scratch_.size())
            tooLong(fieldLine);
        data_.budget.reserve(scratch_, part.size());
        scratch_.append(part);
    }

    void countLines(std::size_t from, std::size_t to) {
        for (std::size_t i = from; i < to; ++i) {
            const char c = text_[i];
            if (c == '\n' || (c == '\r' && (i + 1 >= text_.size() || text_[i + 1] != '\n')))
                ++line_;
        }
    }

    [[noreturn]] static void tooLong(std::uint64_t fieldLine) {
        throw OpenError("The file is damaged: a field at line " + std::to_string(fieldLine) +
                        " holds a text longer than " + std::to_string(kMaxTextBytes >> 20) + " MiB");
    }

    void store(std::uint32_t row, std::uint32_t column, std::string_view field, std::uint64_t fieldLine) {
        if (encoding_ == Encoding::Utf8) {
            if (field.size() > kMaxTextBytes)
                tooLong(fieldLine);
            data_.addText(row, column, field);
            return;
        }
        converted_.clear();
        data_.budget.reserve(converted_, field.size() * (encoding_ == Encoding::Cp1251 ? 3 : 1) + 3);
        const auto* p = reinterpret_cast<const unsigned char*>(field.data());
        const std::size_t n = field.size();
        if (encoding_ == Encoding::Cp1251) {
            for (std::size_t i = 0; i < n; ++i) {
                if (p[i] < 0x80) {
                    converted_ += char(p[i]);
                } else {
                    const auto& u = kCp1251Utf8.bytes[p[i] - 0x80];
                    converted_.append(&u[1], std::size_t(u[0]));
                }
            }
        } else {
            // UTF-8 behind a byte-order mark that is not well-formed
            // throughout: each ill-formed byte becomes U+FFFD.
            for (std::size_t i = 0; i < n;) {
                const std::size_t len = utf8Sequence(p + i, n - i);
                if (len == 0) {
                    converted_ += "\xEF\xBF\xBD";
                    ++i;
                } else {
                    converted_.append(field.data() + i, len);
                    i += len;
                }
            }
        }
        if (converted_.size() > kMaxTextBytes)
            tooLong(fieldLine);
        data_.addText(row, column, converted_);
    }

    std::string_view text_;
    Encoding encoding_;
    char sep_;
    SheetData& data_;
    std::size_t pos_ = 0;
    std::uint64_t line_ = 1;
    bool stop_[256] = {};
    std::string scratch_;
    std::string converted_;
};

} // namespace

void loadCsv(const std::string& path, SheetData& data) {
    data.format = Format::Csv;
    data.maxRow = 1048576;
    data.maxColumn = 16384;
    data.sheetName = baseName(path);

    std::string bytes = readWhole(path, data.budget);
    const std::uint64_t rawSize = bytes.size();
    auto startsWith = [&](std::string_view bom) { return std::string_view(bytes).substr(0, bom.size()) == bom; };

    Encoding encoding = Encoding::Utf8;
    std::string_view text = bytes;
    std::string decoded;
    std::uint64_t held = rawSize; // what the text read from takes of the budget
    if (startsWith("\xFF\xFE") || startsWith("\xFE\xFF")) {
        const bool bigEndian = bytes[0] == '\xFE';
        // Every two bytes give at most three of UTF-8.
        const std::uint64_t room = (rawSize - 2) / 2 * 3 + 3;
        data.budget.charge(room);
        decoded.reserve(std::size_t(room));
        utf16ToUtf8(text.substr(2), bigEndian, decoded);
        std::string().swap(bytes);
        data.budget.release(rawSize);
        held = room;
        text = decoded;
    } else if (startsWith("\xEF\xBB\xBF")) {
        text.remove_prefix(3);
        encoding = wellFormedUtf8(text) ? Encoding::Utf8 : Encoding::Utf8Repaired;
    } else {
        encoding = wellFormedUtf8(text) ? Encoding::Utf8 : Encoding::Cp1251;
    }

    Parser(text, encoding, detectSeparator(text), data).run();
    // The file's bytes go when this returns; the cells stay.
    data.budget.release(held);
}

} // namespace sheet
