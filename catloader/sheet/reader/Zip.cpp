/*
 * Opens a workbook's zip archive with libzip and turns its failures into OpenError texts, then
 * inflates one entry at a time through ZipStream, which counts the inflated bytes against the
 * archive's cap. XmlPart ties a ZipStream to an xml::Scanner. When the scanner answers NeedMore,
 * XmlPart drops the bytes already read and checks that the unread rest fits kMaxToken. It then
 * inflates more onto the buffer and hands the grown buffer back. A stream reads through the
 * archive's handle, so it needs the archive open while it reads.
 */
#include "reader/Zip.h"

#include "reader/Errors.h"

#include <zip.h>

#include <algorithm>

namespace sheet {

namespace {

// Every failure here is thrown as OpenError, so callers catch a workbook that cannot be opened by
// one type.
[[noreturn]] void fail(const std::string& text) {
    throw OpenError(text);
}

// Turns a libzip error code into its text through a temporary zip_error_t, which is released once
// the text has been copied.
std::string zipErrorText(int code) {
    zip_error_t e;
    zip_error_init_with_code(&e, code);
    std::string s = zip_error_strerror(&e);
    zip_error_fini(&e);
    return s;
}

} // namespace

ZipArchive::ZipArchive(const std::string& path, std::uint64_t maxPartSize) : maxPart_(maxPartSize) {
    int err = 0;
    zip_ = zip_open(path.c_str(), ZIP_RDONLY, &err);
    if (!zip_) {
        // ZIP_ER_NOZIP is reported as damage. Open, read and missing-file errors mean the file
        // could not be read, and any other code is reported as damage with libzip's text.
        if (err == ZIP_ER_NOZIP)
            fail("The workbook is damaged: " + path + " begins as a zip archive but is not a whole one");
        if (err == ZIP_ER_OPEN || err == ZIP_ER_READ || err == ZIP_ER_NOENT)
            fail("The workbook could not be read: " + path + " (" + zipErrorText(err) + ")");
        fail("The workbook is damaged: " + path + " (" + zipErrorText(err) + ")");
    }
}

ZipArchive::~ZipArchive() {
    // zip_discard closes without writing anything back; the archive was opened read-only.
    if (zip_) zip_discard(zip_);
}

std::optional<std::uint64_t> ZipArchive::find(const std::string& name) const {
    zip_int64_t i = zip_name_locate(zip_, name.c_str(), 0);
    // The exact lookup runs first, so where names differ only in case the exact one wins.
    if (i < 0) i = zip_name_locate(zip_, name.c_str(), ZIP_FL_NOCASE);
    if (i < 0) return std::nullopt;
    return std::uint64_t(i);
}

std::string ZipArchive::readPrefix(std::uint64_t index, std::size_t limit) {
    ZipStream s(*this, index);
    std::string out;
    // Each read asks only for what is still missing, so the result never exceeds limit. The loop
    // stops early when the entry ends. With limit 0 the entry is opened but nothing is read.
    while (out.size() < limit && s.readMore(out, limit - out.size())) {
    }
    return out;
}

ZipStream::ZipStream(ZipArchive& archive, std::uint64_t index) : max_(archive.maxPartSize()) {
    const char* n = zip_get_name(archive.handle(), index, 0);
    // The name is kept only for error messages; '?' is used when libzip gives none.
    name_ = n ? n : "?";
    file_ = zip_fopen_index(archive.handle(), index, 0);
    if (!file_) {
        // A failed open leaves its reason on the archive's error. Password and encryption codes
        // are reported as an encrypted workbook, everything else as a damaged part.
        const int code = zip_error_code_zip(zip_get_error(archive.handle()));
        if (code == ZIP_ER_NOPASSWD || code == ZIP_ER_WRONGPASSWD || code == ZIP_ER_ENCRNOTSUPP)
            fail("The workbook is encrypted and cannot be read");
        fail("The workbook is damaged: its part " + name_ + " cannot be read (" + zipErrorText(code) + ")");
    }
}

ZipStream::~ZipStream() {
    if (file_) zip_fclose(file_);
}

bool ZipStream::readMore(std::string& buffer, std::size_t chunk) {
    if (eof_) return false;
    const std::size_t old = buffer.size();
    // The buffer grows first so zip_fread writes straight into it, then shrinks to what was read,
    // or to its old size on error.
    buffer.resize(old + chunk);
    const zip_int64_t got = zip_fread(file_, buffer.data() + old, chunk);
    if (got < 0) {
        buffer.resize(old);
        const int code = zip_error_code_zip(zip_file_get_error(file_));
        fail("The workbook is damaged: its part " + name_ + " cannot be inflated (" + zipErrorText(code) +
             ")");
    }
    buffer.resize(old + std::size_t(got));
    total_ += std::uint64_t(got);
    // The cap counts bytes that come out of inflation, not the sizes the archive states, so a part
    // is refused as soon as more than max_ bytes have come out.
    if (total_ > max_)
        fail("The workbook is too large to be read: its part " + name_ + " inflates beyond " +
             std::to_string(max_) + " bytes");
    // A read of zero bytes marks the end; later calls return false without reading.
    if (got == 0) {
        eof_ = true;
        return false;
    }
    return true;
}

XmlPart::XmlPart(ZipArchive& archive, std::uint64_t index, std::span<const xml::Namespace> namespaces)
    : stream_(archive, index) {
    buffer_.reserve(1 << 20);
    scanner_.setNamespaces(namespaces);
    // Empty data that is not final: the scanner has nothing to report until the first read.
    scanner_.setData({}, false);
}

xml::Event XmlPart::next() {
    for (;;) {
        const xml::Event e = scanner_.next();
        if (e != xml::Event::NeedMore) return e;
        // Drop what has been read, then inflate more.
        const std::size_t used = scanner_.position();
        // Erasing the consumed prefix and rebasing by the same amount keeps the scanner's position
        // on the same byte, as setData requires.
        if (used > 0) {
            buffer_.erase(0, used);
            scanner_.rebase(used);
        }
        // What is left is the start of one token (texts come in pieces).
        if (buffer_.size() > kMaxToken)
            fail("The workbook is damaged: an XML part holds a tag longer than " +
                 std::to_string(kMaxToken >> 20) + " MiB");
        // A token longer than the buffer is scanned again from its start
        // after each read: read at least as much as is held, so that the
        // rescans stay linear in all.
        constexpr std::size_t kChunk = 256 * 1024;
        // Example: with 1 MiB held, 1 MiB more is asked for rather than 256 KiB, so a long tag
        // doubles the buffer each round. Once the stream ends, final_ stays true and the scanner
        // is told nothing more follows.
        if (!stream_.readMore(buffer_, std::max(kChunk, buffer_.size()))) final_ = true;
        scanner_.setData(buffer_, final_);
    }
}

} // namespace sheet
