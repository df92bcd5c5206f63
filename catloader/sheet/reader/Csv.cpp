/*
 * Loads a delimited text file into SheetData. The file is read whole against the memory budget.
 * Its encoding comes from a leading byte-order mark or from whether it is valid UTF-8, and the
 * separator is picked from the first 64 KiB. Parser then walks the text record by record, counting
 * lines for error messages, undoing quotes, converting each non-empty field to UTF-8 and handing
 * it to data.addText. Buffers that hold file text are charged to data.budget and released when
 * they go.
 */
#include "reader/Csv.h"

#include "reader/SheetData.h"

#include "charset/Charset.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>

namespace sheet {

namespace {

// ---- encodings ---------------------------------------------------------------

enum class Encoding { Utf8, Utf8Repaired, Cp1251 };

// ---- the file ----------------------------------------------------------------

std::string readWhole(const std::string& path, MemoryBudget& budget) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) throw OpenError("The file cannot be read: " + path + " (" + std::strerror(errno) + ")");
    struct stat st {};
    if (::fstat(fileno(f), &st) != 0) {
        std::fclose(f);
        throw OpenError("The file cannot be read: " + path);
    }
    const std::uint64_t size = std::uint64_t(st.st_size);
    std::string bytes;
    try {
        // When charge or resize throws, the file is closed before the exception goes on, so a file
        // too large for the budget fails without being read.
        budget.charge(size);
        bytes.resize(std::size_t(size));
    } catch (...) {
        std::fclose(f);
        throw;
    }
    const std::size_t got = std::fread(bytes.data(), 1, bytes.size(), f);
    const bool failed = std::ferror(f);
    std::fclose(f);
    if (failed) throw OpenError("The file cannot be read: " + path);
    bytes.resize(got); // a file that shrank meanwhile
    return bytes;
}

std::string baseName(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const std::size_t dot = name.find_last_of('.');
    // A dot at the very start keeps the whole name, so .csv stays .csv and data.v2.csv becomes
    // data.v2.
    if (dot != std::string::npos && dot > 0) name.resize(dot);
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
            // Inside quotes, separators and line breaks do not count, and a doubled quote is
            // skipped as one character.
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
                // A quote opens a quoted field only as the field's first character; anywhere else
                // it is an ordinary character.
                if (c == '"' && fieldStart) quoted = true;
                fieldStart = false;
            }
            ++i;
        }
        // A record that the 64 KiB cut ends mid-way would show a wrong count, so it is dropped
        // unless it is the only record.
        if (i >= n && !complete && cut && !counts.empty()) break;
        if (!blank) counts.push_back(fields);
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
        // For each field count of 2 or more, the score is the number of records sharing it, and
        // the best such share wins: counts 3, 3, 3, 1 score 3.
        for (const std::size_t candidate : counts) {
            if (candidate < 2) continue;
            std::size_t same = 0;
            for (const std::size_t c : counts)
                same += c == candidate;
            score = std::max(score, same);
        }
        // Only a strictly higher score replaces the choice, so ties go to the earlier of ';', ','
        // and tab, and ';' stays when nothing splits.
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
        // The stop table marks the characters that end an unquoted field, so the scan tests one
        // table entry per byte.
        stop_['\r'] = stop_['\n'] = stop_[static_cast<unsigned char>(sep)] = true;
    }
    // scratch_ and converted_ grow through budget.reserve, so their capacities are handed back
    // here.
    ~Parser() { data_.budget.release(std::uint64_t(scratch_.capacity()) + converted_.capacity()); }
    Parser(const Parser&) = delete;
    Parser& operator=(const Parser&) = delete;

    void run() {
        std::uint32_t row = 1;
        while (pos_ < text_.size()) {
            // Reading ends quietly at the first row data_.wanted refuses, before the row limit is
            // checked.
            if (!data_.wanted(row)) return;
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
            // Empty fields store nothing but still move the column on, so a;;b fills columns 1 and
            // 3. The column limit is checked only for fields that hold text.
            if (!field.empty()) {
                if (column > data_.maxColumn)
                    throw OpenError("The file is damaged: line " + std::to_string(fieldLine) +
                                    " holds more than " + std::to_string(data_.maxColumn) +
                                    " fields, more than a sheet can hold");
                store(row, column, field, fieldLine);
            }
            if (pos_ >= text_.size()) return;
            const char c = text_[pos_];
            if (c == sep_) {
                ++pos_;
                if (column < 0xFFFFFFFFu) ++column;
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
        // A field that does not start with a quote is a view straight into the text, with no copy.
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
            // Each step jumps to the next quote, so a quoted field may run over line breaks and
            // through separators.
            const void* q = std::memchr(base + pos_, '"', n - pos_);
            if (!q)
                throw OpenError("The file is damaged: the quote that opens a field at line " +
                                std::to_string(fieldLine) + " is never closed");
            const std::size_t at = std::size_t(static_cast<const char*>(q) - base);
            append(text_.substr(pos_, at - pos_), fieldLine);
            // Line breaks inside the quotes still advance line_, so later errors name the right
            // line.
            countLines(pos_, at);
            pos_ = at + 1;
            // Two quotes in a row stand for one quote character and the field goes on, so the
            // quoted text "a""b" gives a"b.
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
        // The view points into scratch_, so it holds only until the next quoted field is read;
        // store uses it at once.
        return scratch_;
    }

    void append(std::string_view part, std::uint64_t fieldLine) {
        // Written as a subtraction so the sum cannot overflow; scratch_ never grows past
        // kMaxTextBytes.
        if (part.size() > kMaxTextBytes - scratch_.size()) tooLong(fieldLine);
        data_.budget.reserve(scratch_, part.size());
        scratch_.append(part);
    }

    void countLines(std::size_t from, std::size_t to) {
        for (std::size_t i = from; i < to; ++i) {
            const char c = text_[i];
            // CR LF counts once, at its LF, and a lone CR counts as a break, as readRecord ends
            // records.
            if (c == '\n' || (c == '\r' && (i + 1 >= text_.size() || text_[i + 1] != '\n'))) ++line_;
        }
    }

    [[noreturn]] static void tooLong(std::uint64_t fieldLine) {
        throw OpenError("The file is damaged: a field at line " + std::to_string(fieldLine) +
                        " holds a text longer than " + std::to_string(kMaxTextBytes >> 20) + " MiB");
    }

    void store(std::uint32_t row, std::uint32_t column, std::string_view field, std::uint64_t fieldLine) {
        if (encoding_ == Encoding::Utf8) {
            if (field.size() > kMaxTextBytes) tooLong(fieldLine);
            data_.addText(row, column, field);
            return;
        }
        converted_.clear();
        // Charges the budget for the converted text: up to three UTF-8 bytes per CP1251 byte, plus
        // three.
        data_.budget.reserve(converted_, field.size() * (encoding_ == Encoding::Cp1251 ? 3 : 1) + 3);
        const auto* p = reinterpret_cast<const unsigned char*>(field.data());
        const std::size_t n = field.size();
        if (encoding_ == Encoding::Cp1251) {
            charset::appendCp1251(converted_, p, n);
        } else {
            // UTF-8 behind a byte-order mark that is not well-formed
            // throughout: each ill-formed byte becomes U+FFFD.
            converted_.assign(field.data(), n);
            charset::makeValidUtf8(converted_);
        }
        if (converted_.size() > kMaxTextBytes) tooLong(fieldLine);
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
    // The most rows and columns a sheet holds; more rows, or a text field past the last column,
    // throw OpenError.
    data.maxRow = 1048576;
    data.maxColumn = 16384;
    data.sheetName = baseName(path);

    std::string bytes = readWhole(path, data.budget);
    const std::uint64_t rawSize = bytes.size();
    auto startsWith = [&](std::string_view bom) {
        return std::string_view(bytes).substr(0, bom.size()) == bom;
    };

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
        const std::string_view units = text.substr(2);
        const auto* u = reinterpret_cast<const unsigned char*>(units.data());
        if (bigEndian)
            charset::appendUtf16be(decoded, u, units.size() / 2);
        else
            charset::appendUtf16le(decoded, u, units.size() / 2);
        if (units.size() % 2) // an odd last byte
            decoded += charset::kReplacement;
        // Once decoded, the raw bytes are freed and their charge released, so both are held only
        // while decoding.
        std::string().swap(bytes);
        data.budget.release(rawSize);
        held = room;
        text = decoded;
    } else if (startsWith("\xEF\xBB\xBF")) {
        text.remove_prefix(3);
        // Valid UTF-8 after the mark is stored as it stands; otherwise each field is repaired when
        // stored.
        encoding = charset::isValidUtf8(text) ? Encoding::Utf8 : Encoding::Utf8Repaired;
    } else {
        // Without a mark, text that is not valid UTF-8 as a whole is read as CP1251.
        encoding = charset::isValidUtf8(text) ? Encoding::Utf8 : Encoding::Cp1251;
    }

    // The separator is found in the decoded text, so UTF-16 files split on characters, not bytes.
    // The parser is a temporary whose destructor returns its buffers before held is released.
    Parser(text, encoding, detectSeparator(text), data).run();
    // The file's bytes go when this returns; the cells stay.
    data.budget.release(held);
}

} // namespace sheet
