// xls: the Excel 97-2003 (BIFF8) and Excel 5/95 (BIFF5) workbook stream of a
// compound file. libgsf opens the container; the records are read here.

#include "reader/SheetData.h"

#include "charset/Charset.h"

#include <gsf/gsf-infile-msole.h>
#include <gsf/gsf-infile.h>
#include <gsf/gsf-input-stdio.h>
#include <gsf/gsf-utils.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <strings.h>
#include <sys/stat.h>

namespace sheet {

namespace {

// Throws OpenError with the reason appended to a fixed prefix; it never returns, so callers can
// use it like a return on bad input.
[[noreturn]] void damaged(const std::string& what) {
    throw OpenError("The workbook is damaged: " + what);
}

// Little-endian, as every field of the workbook stream is: bytes 0x34 0x12 give 0x1234. The caller
// must make sure two bytes are readable.
std::uint16_t u16(const std::uint8_t* p) {
    return std::uint16_t(p[0] | (p[1] << 8));
}
std::uint32_t u32(const std::uint8_t* p) {
    return std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16) |
           (std::uint32_t(p[3]) << 24);
}
// Copies the eight bytes as they lie, so the result is right only on a little-endian host.
double f64(const std::uint8_t* p) {
    double d;
    std::memcpy(&d, p, 8);
    return d;
}

// ---- the compound file ---------------------------------------------------------

struct GObjectHolder {
    // The GObject owned. The destructor drops one reference, so each libgsf object opened in
    // readWorkbookStream is released on every way out, thrown errors included.
    void* obj = nullptr;
    ~GObjectHolder() {
        if (obj) g_object_unref(obj);
    }
};

// libgsf tells of a damaged compound file in lines of GLib's log, which
// would go to stderr. They are kept off the operator's screen; while a file
// is being opened they are gathered, so that the file can be named damaged.
thread_local std::vector<std::string>* gsfMessages = nullptr;

// Keeps at most 16 messages and drops the rest. When no GsfMessages is alive on this thread, the
// message is dropped, so it never reaches stderr either way.
void gatherGsfMessage(const gchar*, GLogLevelFlags, const gchar* message, gpointer) {
    if (gsfMessages && gsfMessages->size() < 16) gsfMessages->emplace_back(message ? message : "");
}

// While an instance lives, the GLib log handler for libgsf records into it on this thread.
// readWorkbookStream holds one across the whole open, so any() tells whether libgsf complained
// about the directory.
class GsfMessages {
public:
    GsfMessages() { gsfMessages = &messages_; }
    ~GsfMessages() { gsfMessages = nullptr; }
    bool any() const { return !messages_.empty(); }

private:
    std::vector<std::string> messages_;
};

// std::call_once makes gsf_init and the log handlers run once per process, however many threads
// open workbooks.
void initGsf() {
    static std::once_flag once;
    std::call_once(once, [] {
        gsf_init();
        const auto levels = GLogLevelFlags(G_LOG_LEVEL_MASK | G_LOG_FLAG_FATAL | G_LOG_FLAG_RECURSION);
        for (const char* domain : {"libgsf", "libgsf:msole"})
            g_log_set_handler(domain, levels, gatherGsfMessage, nullptr);
    });
}

// The size that a directory entry of a workbook stream ("Workbook" or
// "Book") claims, looked up wherever a directory entry can stand (every
// 128 bytes); 0 when there is none. Only asked when libgsf has refused the
// directory, to say what is wrong.
std::uint64_t claimedWorkbookSize(const std::string& path) {
    // Any failure to open the file gives 0, which the caller reads as "no claim found".
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return 0;
    std::uint64_t claimed = 0;
    // The buffer is a multiple of 128 bytes, so every read starts on an entry boundary as long as
    // reads come back full.
    std::vector<std::uint8_t> buf(1 << 20);
    std::size_t got;
    // Scans until a claim other than 0 is found or the file runs out; a read of fewer than 128
    // bytes ends the scan.
    while (claimed == 0 && (got = std::fread(buf.data(), 1, buf.size(), f)) >= 128) {
        for (std::size_t off = 0; off + 128 <= got; off += 128) {
            const std::uint8_t* e = buf.data() + off;
            const std::uint16_t nameBytes = u16(e + 64);
            // Byte 66 is the entry's type; only type 2 is accepted. The name length counts the
            // two-byte terminator, so 18 bytes is 8 characters ("Workbook") and 10 is 4 ("Book").
            if (e[66] != 2 || (nameBytes != 18 && nameBytes != 10))
                continue; // not a stream named with 8 or 4 characters
            std::string name;
            // Takes the low byte of each UTF-16 unit and stops before the terminator. A unit
            // outside ASCII becomes '?', so such a name can never match.
            for (std::size_t k = 0; k + 2 < nameBytes; k += 2)
                name += char(e[k + 1] == 0 && e[k] < 0x80 ? e[k] : '?');
            if (strcasecmp(name.c_str(), "Workbook") == 0 || strcasecmp(name.c_str(), "Book") == 0) {
                // The entry's stream size lies at byte 120 of the entry; only its low 32 bits are
                // read.
                claimed = u32(e + 120);
                break;
            }
        }
    }
    std::fclose(f);
    return claimed;
}

// Returns 0 when stat fails, which makes any later "claims more than the file holds" test true for
// any positive size.
std::uint64_t fileSize(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? std::uint64_t(st.st_size) : 0;
}

// Opens the compound file and picks the "Workbook" stream, or "Book" when there is none. The
// stream is read whole into memory after its size is checked against the file and against maxSize,
// and it is charged to the budget. A failure to open throws OpenError; damage throws through
// damaged().
std::vector<std::uint8_t> readWorkbookStream(const std::string& path, std::uint64_t maxSize,
                                             MemoryBudget& budget) {
    initGsf();
    GsfMessages messages;
    GError* err = nullptr;
    GObjectHolder input, ole, stream;
    input.obj = gsf_input_stdio_new(path.c_str(), &err);
    if (!input.obj) {
        std::string why = err && err->message ? err->message : "unknown error";
        if (err) g_error_free(err);
        throw OpenError("The workbook file cannot be read: " + path + " (" + why + ")");
    }
    // The GError is freed without being shown; the message given is a fixed one.
    ole.obj = gsf_infile_msole_new(GSF_INPUT(input.obj), &err);
    if (!ole.obj) {
        if (err) g_error_free(err);
        damaged("its compound file structure cannot be read");
    }
    GsfInfile* infile = GSF_INFILE(ole.obj);
    const int n = gsf_infile_num_children(infile);
    int workbook = -1, book = -1;
    bool encrypted = false;
    // Names are matched without regard to case, so "WORKBOOK" counts. If two children both match,
    // the later one wins.
    for (int i = 0; i < n; ++i) {
        const char* name = gsf_infile_name_by_index(infile, i);
        if (!name) continue;
        if (strcasecmp(name, "Workbook") == 0)
            workbook = i;
        else if (strcasecmp(name, "Book") == 0)
            book = i;
        else if (strcmp(name, "EncryptedPackage") == 0)
            encrypted = true;
    }
    const std::uint64_t onDisk = fileSize(path);
    // No workbook stream was found. The checks go from most specific to least: an encrypted
    // package, then a directory that libgsf complained about, then a plain compound file of some
    // other kind.
    if (workbook < 0 && book < 0) {
        if (encrypted) throw OpenError("The workbook is encrypted and cannot be read");
        if (messages.any()) {
            // libgsf left out entries of the directory that it found broken.
            const std::uint64_t claimed = claimedWorkbookSize(path);
            // Names the exact sizes when the raw directory entry claims more bytes than the file
            // holds. This is the likely reason libgsf dropped the entry.
            if (claimed > onDisk)
                damaged("its workbook stream claims " + std::to_string(claimed) +
                        " bytes, but the whole file holds only " + std::to_string(onDisk));
            damaged("the directory of its compound file is broken");
        }
        throw OpenError(
            "The file is not a workbook of a known format: the compound file holds no workbook: " + path);
    }
    // "Workbook" is preferred to "Book" when both are present.
    stream.obj = gsf_infile_child_by_index(infile, workbook >= 0 ? workbook : book);
    if (!stream.obj) damaged("its workbook stream cannot be opened");
    GsfInput* s = GSF_INPUT(stream.obj);
    const gsf_off_t size = gsf_input_size(s);
    // Checked before the size limit, so a stream whose size is larger than its file is reported as
    // damaged rather than as too large.
    if (size >= 0 && std::uint64_t(size) > onDisk)
        damaged("its workbook stream claims " + std::to_string(size) +
                " bytes, but the whole file holds only " + std::to_string(onDisk));
    // A negative size from libgsf is also refused here; it is shown in the message as it stands.
    if (size < 0 || std::uint64_t(size) > maxSize)
        throw OpenError("The workbook is too large to be read: its workbook stream holds " +
                        std::to_string(size) + " bytes");
    // The budget is charged before the vector is allocated, so a refusal from the budget happens
    // before the memory is taken.
    budget.charge(std::uint64_t(size));
    std::vector<std::uint8_t> data(static_cast<std::size_t>(size));
    std::size_t done = 0;
    while (done < data.size()) {
        // Reads in pieces of at most 64 KiB. For example, a 150000-byte stream is read as 65536,
        // 65536 and 18928 bytes.
        const std::size_t chunk = std::min<std::size_t>(data.size() - done, 1 << 16);
        if (!gsf_input_read(s, chunk, data.data() + done)) damaged("its workbook stream ends early");
        done += chunk;
    }
    return data;
}

// ---- records -------------------------------------------------------------------

struct Record {
    // The record's type and its payload, without the four-byte header. p points into the stream
    // vector and stays valid only while that vector lives.
    std::uint16_t type = 0;
    const std::uint8_t* p = nullptr;
    std::size_t len = 0;
};

// Walks the records of the stream in order. Each record is a two-byte type, a two-byte length and
// then the payload. It holds a reference to the stream vector, which must outlive it.
class Records {
public:
    explicit Records(const std::vector<std::uint8_t>& d) : d_(d) {}
    void seek(std::size_t pos) {
        if (pos >= d_.size()) damaged("a sheet lies beyond the end of the workbook stream");
        pos_ = pos;
    }
    // False at the end of the stream.
    bool next(Record& r) {
        // Fewer than four bytes left counts as the normal end. A header whose payload runs past
        // the end of the stream is damage instead.
        if (pos_ + 4 > d_.size()) return false;
        r.type = u16(&d_[pos_]);
        r.len = u16(&d_[pos_ + 2]);
        if (pos_ + 4 + r.len > d_.size()) damaged("the workbook stream is cut short");
        r.p = d_.data() + pos_ + 4;
        pos_ += 4 + r.len;
        return true;
    }
    // The type of the next record, or 0 at the end.
    std::uint16_t peek() const { return pos_ + 4 <= d_.size() ? u16(&d_[pos_]) : 0; }

private:
    const std::vector<std::uint8_t>& d_;
    std::size_t pos_ = 0;
};

// The record types this reader acts on. Each cell record is matched by its full 16-bit type, and
// any other type is skipped.
enum : std::uint16_t {
    kBof = 0x0809,
    kEof = 0x000A,
    kFilePass = 0x002F,
    kCodePage = 0x0042,
    kDateMode = 0x0022,
    kWindow1 = 0x003D,
    kFormat = 0x041E,
    kXf = 0x00E0,
    kBoundSheet = 0x0085,
    kSst = 0x00FC,
    kContinue = 0x003C,
    kLabelSst = 0x00FD,
    kLabel = 0x0204,
    kRString = 0x00D6,
    kNumber = 0x0203,
    kRk = 0x027E,
    kMulRk = 0x00BD,
    kBoolErr = 0x0205,
    kFormula = 0x0006,
    kString = 0x0207,
};

// Turns the error byte of a BOOLERR or FORMULA record into its text. Any unknown byte is shown as
// "#N/A".
const char* errorCode(std::uint8_t e) {
    switch (e) {
    case 0x00:
        return "#NULL!";
    case 0x07:
        return "#DIV/0!";
    case 0x0F:
        return "#VALUE!";
    case 0x17:
        return "#REF!";
    case 0x1D:
        return "#NAME?";
    case 0x24:
        return "#NUM!";
    case 0x2A:
        return "#N/A";
    case 0x2B:
        return "#GETTING_DATA";
    default:
        return "#N/A";
    }
}

// Decodes an RK value. If bit 1 is set, the upper 30 bits are a signed integer; if not, they are
// the top 32 bits of a double whose low 32 bits are zero. If bit 0 is set, the result is then
// divided by 100. For example, 0x193 gives 403>>2 = 100, then 100/100 = 1.
double rkValue(std::uint32_t rk) {
    double v;
    if (rk & 2) {
        v = double(std::int32_t(rk) >> 2);
    } else {
        const std::uint64_t bits = std::uint64_t(rk & 0xFFFFFFFCu) << 32;
        std::memcpy(&v, &bits, 8);
    }
    if (rk & 1) v /= 100;
    return v;
}

// What one number format held in the map of formats takes besides its text.
constexpr std::size_t kFormatCost = 64;

// What the global part of the stream gives to the sheet reader: the version, the text encoding,
// the date base, the active sheet, the number formats, the XF table and the list of sheets.
struct Globals {
    bool biff8 = true;
    // This is only the value used until a CODEPAGE record is seen in BIFF5; readGlobals sets 1200
    // for BIFF8.
    int codePage = 1252;
    bool date1904 = false;
    // Taken only from the first WINDOW1 record. An index past the end of the sheet list falls back
    // to sheet 0 in loadXls.
    std::size_t activeTab = 0;
    bool windowSeen = false;
    // Maps a format id to the format code of a FORMAT record. A repeated id replaces the earlier
    // code.
    std::map<std::uint16_t, std::string> formats;
    // The format id of each XF record, in record order, so that a cell's XF index selects its
    // entry. xfClass is parallel to it and is filled by loadXls once the whole global part is
    // read.
    std::vector<std::uint16_t> xfFormat;
    std::vector<NumClass> xfClass;
    struct Sheet {
        // The offset within the workbook stream of the sheet's BOF record, as the BOUNDSHEET
        // record gives it.
        std::uint32_t pos;
        std::uint8_t type;
        std::string name;
    };
    std::vector<Sheet> sheets;
};

// Bytes of a Windows code page (the texts of a BIFF5 stream) to UTF-8.
void appendCodePage(std::string& out, int codePage, const unsigned char* p, std::size_t n) {
    if (codePage == 1200) { // UTF-16
        charset::appendUtf16le(out, p, n / 2);
        return;
    }
    if (codePage == 65001) {
        std::string s(reinterpret_cast<const char*>(p), n);
        charset::makeValidUtf8(s);
        out += s;
        return;
    }
    std::string name;
    // Maps the code page ids handled here onto iconv names; a value of 0 or less, or no CODEPAGE
    // record, gives CP1252 for BIFF5.
    if (codePage == 10000 || codePage == 32768)
        name = "MACINTOSH";
    else if (codePage == 32769 || codePage <= 0)
        name = "CP1252";
    else if (codePage == 367)
        name = "ASCII";
    else
        name = "CP" + std::to_string(codePage);
    // A code page iconv does not know is read as Latin-1.
    if (!charset::toUtf8(out, name.c_str(), std::string_view(reinterpret_cast<const char*>(p), n)))
        charset::appendLatin1(out, p, n);
}

// A text in a record: BIFF8 unicode string (count of `countBytes` bytes, then
// flags), or BIFF5 byte string in the code page. Returns false when it does
// not fit in the record.
bool readString(const Globals& g, const std::uint8_t* p, std::size_t len, std::size_t countBytes,
                std::string& out) {
    // Every read is checked against len before it is made. For example, a BIFF8 text of 5 wide
    // characters needs countBytes + 1 + 10 bytes, plus 2 or 4 more when the rich-text or extended
    // flags are set.
    if (len < countBytes) return false;
    const std::size_t cch = countBytes == 1 ? p[0] : u16(p);
    p += countBytes;
    len -= countBytes;
    if (!g.biff8) {
        if (len < cch) return false;
        appendCodePage(out, g.codePage, p, cch);
        return true;
    }
    if (len < 1) return false;
    const std::uint8_t flags = p[0];
    ++p;
    --len;
    std::size_t skip = 0;
    // The rich-text run count and the extended-data size sit between the flags and the characters.
    // They are stepped over here; the run and extended data after the characters are not read.
    if (flags & 0x08) skip += 2;
    if (flags & 0x04) skip += 4;
    if (len < skip) return false;
    p += skip;
    len -= skip;
    // Flag 0x01 means two bytes per character (UTF-16LE). Without it, each byte is one Latin-1
    // character.
    if (flags & 0x01) {
        if (len < cch * 2) return false;
        charset::appendUtf16le(out, p, cch);
    } else {
        if (len < cch) return false;
        charset::appendLatin1(out, p, cch);
    }
    return true;
}

// The shared strings of a BIFF8 SST record and its CONTINUE records. At each
// CONTINUE boundary inside the characters of a string, a new flags byte says
// whether the rest is compressed.
class SstReader {
public:
    // Holds only pointers into the stream vector, one segment per SST or CONTINUE record. The
    // stream must stay alive until read() has finished.
    explicit SstReader(MemoryBudget& budget) : budget_(budget) {}
    // Gives back to the budget the memory that segs_ took as segments were added.
    ~SstReader() { budget_.release(segs_.capacity() * sizeof(segs_[0])); }
    void add(const std::uint8_t* p, std::size_t n) {
        budget_.reserve(segs_, 1);
        segs_.emplace_back(p, n);
    }

    // Appends each shared text to data in order, so its position is the index that LABELSST
    // records use. Reading stops silently at the first text that does not fit, keeping those
    // before it.
    void read(SheetData& data) {
        std::uint8_t b4[4];
        // The first four bytes are the total count of text uses and are skipped; the second four
        // are the count of unique texts that follow.
        if (!bytes(b4, 4) || !bytes(b4, 4)) return;
        const std::uint32_t unique = u32(b4);
        for (std::uint32_t i = 0; i < unique; ++i) {
            std::uint8_t h[3];
            if (!bytes(h, 3)) return;
            const std::size_t cch = u16(h);
            std::uint8_t flags = h[2];
            std::size_t runs = 0, ext = 0;
            if (flags & 0x08) {
                std::uint8_t r[2];
                if (!bytes(r, 2)) return;
                runs = u16(r);
            }
            if (flags & 0x04) {
                std::uint8_t r[4];
                if (!bytes(r, 4)) return;
                ext = u32(r);
            }
            std::string s;
            // Only the characters can continue into a new record with a fresh flags byte. The
            // header fields above are read straight across record boundaries by bytes().
            if (!chars(cch, flags & 0x01, s)) return;
            // The rich-text runs take 4 bytes each, and ext is the size of the extended data. Both
            // are skipped, even across record boundaries.
            if (!skip(runs * 4 + ext)) return;
            data.addString(s);
        }
    }

private:
    // Moves past any segments already used up, empty ones included. Returns true when no data is
    // left at all.
    bool atSegEnd() {
        while (seg_ < segs_.size() && off_ >= segs_[seg_].second) {
            ++seg_;
            off_ = 0;
        }
        return seg_ >= segs_.size();
    }
    bool bytes(std::uint8_t* out, std::size_t n) {
        for (std::size_t i = 0; i < n; ++i) {
            if (atSegEnd()) return false;
            out[i] = segs_[seg_].first[off_++];
        }
        return true;
    }
    bool skip(std::size_t n) {
        while (n > 0) {
            if (atSegEnd()) return false;
            const std::size_t step = std::min(n, segs_[seg_].second - off_);
            off_ += step;
            n -= step;
        }
        return true;
    }
    // Reads cch characters. The width may change at each record boundary, because the next
    // record's first byte carries the flags again.
    bool chars(std::size_t cch, bool wide, std::string& out) {
        std::size_t left = cch;
        while (left > 0) {
            if (seg_ >= segs_.size()) return false;
            if (off_ >= segs_[seg_].second) {
                // Continued in the next record, which starts with a flags byte.
                ++seg_;
                off_ = 0;
                // An empty continuation has no flags byte, so the text cannot go on and reading
                // stops.
                if (seg_ >= segs_.size() || segs_[seg_].second == 0) return false;
                wide = segs_[seg_].first[off_++] & 0x01;
                continue;
            }
            const std::size_t width = wide ? 2 : 1;
            const std::size_t take = std::min(left, (segs_[seg_].second - off_) / width);
            // A wide text with one byte left in the segment can take no character, so that byte is
            // dropped and reading goes on in the next record.
            if (take == 0) {
                off_ = segs_[seg_].second; // a stray odd byte: go on in the next record
                continue;
            }
            const std::uint8_t* p = segs_[seg_].first + off_;
            if (wide)
                charset::appendUtf16le(out, p, take);
            else
                charset::appendLatin1(out, p, take);
            off_ += take * width;
            left -= take;
        }
        return true;
    }

    MemoryBudget& budget_;
    // Each entry is the start and length of one record's payload.
    std::vector<std::pair<const std::uint8_t*, std::size_t>> segs_;
    std::size_t seg_ = 0, off_ = 0;
};

// Reads from the workbook's BOF up to its EOF, filling g and the shared texts of data. Must be
// called first, with rs at the start of the stream. The sheet reader depends on the SST, XF and
// BOUNDSHEET data gathered here.
void readGlobals(Records& rs, Globals& g, SheetData& data) {
    Record r;
    // Every BIFF version's BOF record ends in the low byte 0x09. That separates an old Excel file
    // from a stream that is no workbook at all.
    if (!rs.next(r) || (r.type & 0xFF) != 0x09)
        throw OpenError(
            "The file is not a workbook of a known format: its workbook stream does not begin a workbook");
    // Only the BIFF5/BIFF8 BOF type, 0x0809, gets past here. An older BOF type means a version
    // this reader does not read.
    if (r.type != kBof || r.len < 4)
        throw OpenError("The workbook is in an Excel format older than Excel 5 and cannot be read; save it "
                        "as xlsx or xls");
    const std::uint16_t version = u16(r.p);
    if (version == 0x0600)
        g.biff8 = true;
    else if (version == 0x0500)
        g.biff8 = false;
    else
        throw OpenError("The workbook is in an unknown Excel version and cannot be read");
    // BIFF8 texts carry their own encoding flags. CODEPAGE is then ignored, and 1200 routes any
    // code-page text through UTF-16.
    if (g.biff8) g.codePage = 1200;
    while (rs.next(r)) {
        switch (r.type) {
        case kEof:
            return;
        case kFilePass:
            throw OpenError("The workbook is encrypted and cannot be read");
        case kCodePage:
            if (r.len >= 2 && !g.biff8) g.codePage = u16(r.p);
            break;
        case kDateMode:
            if (r.len >= 2) g.date1904 = u16(r.p) == 1;
            break;
        case kWindow1:
            // The active sheet index is the 16-bit field at offset 10 of the first WINDOW1 record.
            if (r.len >= 12 && !g.windowSeen) {
                g.windowSeen = true;
                g.activeTab = u16(r.p + 10);
            }
            break;
        case kFormat:
            if (r.len >= 3) {
                std::string code;
                // The format id is the first two bytes of the record. The length of the code
                // string is two bytes in BIFF8 and one in BIFF5.
                if (readString(g, r.p + 2, r.len - 2, g.biff8 ? 2 : 1, code)) {
                    std::string& held = g.formats[u16(r.p)];
                    data.budget.charge(code.size() + kFormatCost);
                    // When the id was already held, the old text and its fixed cost go back to the
                    // budget, so a repeated id is charged only once.
                    data.budget.release(held.size() + (held.empty() ? 0 : kFormatCost));
                    held = std::move(code);
                }
            }
            break;
        case kXf:
            if (r.len >= 4) {
                // The format id sits at offset 2 of an XF record. Each XF is stored even when it
                // has no use, so that XF indexes stay aligned.
                data.budget.reserve(g.xfFormat, 1);
                g.xfFormat.push_back(u16(r.p + 2));
            }
            break;
        case kBoundSheet:
            if (r.len >= 7) {
                // The stream offset is at offset 0 and the sheet type byte at offset 5. The name
                // starts at offset 6 with a one-byte count, and a name that does not fit is left
                // empty.
                Globals::Sheet s{u32(r.p), r.p[5], {}};
                readString(g, r.p + 6, r.len - 6, 1, s.name);
                data.budget.reserve(g.sheets, 1);
                data.budget.charge(s.name.size());
                g.sheets.push_back(std::move(s));
            }
            break;
        case kSst: {
            SstReader sst(data.budget);
            sst.add(r.p, r.len);
            // Gathers every CONTINUE record that follows directly. In a BIFF5 stream they are
            // gathered too, but then left unread.
            while (rs.peek() == kContinue) {
                rs.next(r);
                sst.add(r.p, r.len);
            }
            if (g.biff8) sst.read(data);
            break;
        }
        default:
            break;
        }
    }
    // Reached only when the records run out before the global part's EOF.
    damaged("the workbook stream ends before the end of its global part");
}

// Reads the cell records of one sheet from its BOF to the matching EOF. rs must stand at the
// offset given by the sheet's BOUNDSHEET record.
void readSheet(Records& rs, const Globals& g, SheetData& data) {
    // The number of shared texts held before this sheet. A LABELSST index at or past it is refused
    // as damage.
    const std::size_t shared = data.strings.size();
    Record r;
    if (!rs.next(r) || r.type != kBof) damaged("a sheet does not begin where the workbook says");
    // Counts open BOF records. A chart embedded in the sheet brings its own BOF/EOF pair, and its
    // records are skipped.
    int depth = 1;
    // Set by a FORMULA record whose result is text, and cleared by the next FORMULA or STRING
    // record. A STRING record therefore only counts when it directly follows such a formula.
    bool pendingString = false;
    std::uint32_t pendingRow = 0, pendingCol = 0;

    // Address of a cell record; false when outside the wanted area.
    auto address = [&](const Record& rec, std::uint32_t& row, std::uint32_t& col) {
        if (rec.len < 6) damaged("a cell record is too short");
        // The stream stores the row and column from 0; they are made 1-based here. Row 0, column 0
        // becomes row 1, column 1.
        row = std::uint32_t(u16(rec.p)) + 1;
        col = std::uint32_t(u16(rec.p + 2)) + 1;
        return col <= data.maxColumn && data.wanted(row);
    };
    // Stores a numeric value by the class of the cell's XF. A date outside the range that
    // dateInRange accepts is kept as a plain number. A currency that toCurrency refuses is kept as
    // a plain number too. An XF index past the table also counts as plain.
    auto number = [&](std::uint32_t row, std::uint32_t col, std::uint16_t xf, double v) {
        if (!std::isfinite(v)) {
            data.addError(row, col, "#NUM!");
            return;
        }
        const NumClass cls = xf < g.xfClass.size() ? g.xfClass[xf] : NumClass::Plain;
        std::int64_t cur = 0;
        if (cls == NumClass::Date && dateInRange(serialToDate(v, g.date1904)))
            data.addDate(row, col, serialToDate(v, g.date1904));
        else if (cls == NumClass::Currency && toCurrency(v, cur))
            data.addCurrency(row, col, cur);
        else
            data.addNumber(row, col, v);
    };

    while (rs.next(r)) {
        std::uint32_t row = 0, col = 0;
        if (r.type == kBof) {
            ++depth; // an embedded chart
            continue;
        }
        if (r.type == kEof) {
            if (--depth == 0) return;
            continue;
        }
        // Only the sheet's own records are read at depth 1; the chart's records in between are
        // skipped.
        if (depth > 1) continue;
        switch (r.type) {
        case kLabelSst:
            if (r.len < 10) damaged("a text cell record is too short");
            if (address(r, row, col)) {
                // The index into the shared texts is the four bytes after the row, column and XF
                // fields.
                const std::uint32_t i = u32(r.p + 6);
                if (i >= shared)
                    damaged("the cell at row " + std::to_string(row) + ", column " + std::to_string(col) +
                            " refers to shared text " + std::to_string(i) + ", but the workbook holds only " +
                            std::to_string(shared));
                data.addStringRef(row, col, i);
            }
            break;
        case kLabel:
        case kRString:
            if (address(r, row, col)) {
                std::string s;
                if (!readString(g, r.p + 6, r.len - 6, 2, s)) damaged("a text cell record is too short");
                data.addText(row, col, s);
            }
            break;
        case kNumber:
            if (r.len < 14) damaged("a number cell record is too short");
            if (address(r, row, col)) number(row, col, u16(r.p + 4), f64(r.p + 6));
            break;
        case kRk:
            if (r.len < 10) damaged("a number cell record is too short");
            if (address(r, row, col)) number(row, col, u16(r.p + 4), rkValue(u32(r.p + 6)));
            break;
        case kMulRk: {
            if (r.len < 6) damaged("a number cell record is too short");
            row = std::uint32_t(u16(r.p)) + 1;
            const std::uint32_t first = std::uint32_t(u16(r.p + 2)) + 1;
            // The record is a row, a first column, then one 6-byte (XF, RK) pair per cell, and
            // finally a two-byte last column. For example, a length of 18 gives (18-6)/6 = 2
            // cells.
            const std::size_t n = (r.len - 6) / 6;
            if (!data.wanted(row)) break;
            for (std::size_t k = 0; k < n; ++k) {
                const std::uint8_t* q = r.p + 4 + k * 6;
                col = first + std::uint32_t(k);
                // Each column is checked on its own here, since address() is not used for this
                // record.
                if (col <= data.maxColumn) number(row, col, u16(q), rkValue(u32(q + 2)));
            }
            break;
        }
        case kBoolErr:
            if (r.len < 8) damaged("a logical cell record is too short");
            if (address(r, row, col)) {
                if (r.p[7])
                    data.addError(row, col, errorCode(r.p[6]));
                else
                    data.addBool(row, col, r.p[6] != 0);
            }
            break;
        case kFormula: {
            if (r.len < 20) damaged("a formula cell record is too short");
            // Cleared before the address check, so that an earlier pending text cannot be given to
            // a later STRING record.
            pendingString = false;
            if (!address(r, row, col)) break;
            const std::uint8_t* res = r.p + 6;
            // The 8-byte result starts at offset 6. If its last two bytes are not 0xFFFF, the
            // result is a double. Otherwise byte 0 gives the kind and byte 2 the value.
            if (u16(res + 6) != 0xFFFF) {
                number(row, col, u16(r.p + 4), f64(res));
                break;
            }
            switch (res[0]) {
            case 0: // the text follows in a STRING record
                pendingString = true;
                pendingRow = row;
                pendingCol = col;
                break;
            case 1:
                data.addBool(row, col, res[2] != 0);
                break;
            case 2:
                data.addError(row, col, errorCode(res[2]));
                break;
            case 3:
                data.addText(row, col, std::string());
                break;
            default:
                break;
            }
            break;
        }
        case kString:
            // A STRING record with no text formula waiting is skipped.
            if (pendingString) {
                pendingString = false;
                std::string s;
                if (!readString(g, r.p, r.len, 2, s)) damaged("a formula's text record is too short");
                data.addText(pendingRow, pendingCol, s);
            }
            break;
        default:
            break;
        }
    }
    damaged("a sheet ends without its end record");
}

} // namespace

// Entry point for xls files: the order of steps is stream, then global part, then XF classes, then
// the active sheet. Nothing but the active sheet's cells and name is stored.
void loadXls(const std::string& path, SheetData& data) {
    data.format = Format::Xls;
    // The row and column limits of the BIFF formats. Cells outside them are refused by the checks
    // in readSheet.
    data.maxRow = 65536;
    data.maxColumn = 256;
    const std::vector<std::uint8_t> stream = readWorkbookStream(path, data.maxPartSize, data.budget);
    Records rs(stream);
    Globals g;
    readGlobals(rs, g, data);
    // XF classes can only be worked out after the whole global part, because a FORMAT record may
    // follow the XF records that use it.
    data.budget.reserve(g.xfClass, g.xfFormat.size());
    for (std::uint16_t id : g.xfFormat) {
        NumClass c = classifyBuiltin(id);
        // A built-in date format is kept as a date. Any other built-in class can be overridden by
        // a FORMAT record with the same id.
        if (c != NumClass::Date) {
            const auto f = g.formats.find(id);
            if (f != g.formats.end()) c = classifyFormatCode(f->second);
        }
        g.xfClass.push_back(c);
    }
    if (g.sheets.empty()) damaged("the workbook lists no sheets");
    // An active tab index past the sheet list falls back to the first sheet.
    const auto& sheet = g.sheets[g.activeTab < g.sheets.size() ? g.activeTab : 0];
    data.sheetName = sheet.name;
    // Only a type 0 sheet is read for cells. Any other type leaves data with the sheet name and no
    // cells.
    if (sheet.type != 0) return; // a chart or macro sheet in front: it has no cells
    rs.seek(sheet.pos);
    readSheet(rs, g, data);
}

} // namespace sheet
