#pragma once

// The zip container of xlsx and ods files (libzip), with a cap on how much a
// part may inflate to, and an XML reader that inflates a part piece by piece.

#include "reader/Xml.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

struct zip;
struct zip_file;

namespace sheet {

class ZipArchive {
public:
    // Throws OpenError when the file is not a readable zip archive.
    ZipArchive(const std::string& path, std::uint64_t maxPartSize);
    ~ZipArchive();
    ZipArchive(const ZipArchive&) = delete;
    ZipArchive& operator=(const ZipArchive&) = delete;

    // The entry's index, looked up exactly and then ignoring case.
    std::optional<std::uint64_t> find(const std::string& name) const;
    // The first `limit` bytes of the entry (all of it when shorter).
    std::string readPrefix(std::uint64_t index, std::size_t limit);

    // No part may inflate beyond this: a workbook that does is refused.
    std::uint64_t maxPartSize() const { return maxPart_; }

    zip* handle() const { return zip_; }

private:
    zip* zip_ = nullptr;
    std::uint64_t maxPart_;
};

// An entry being inflated.
class ZipStream {
public:
    ZipStream(ZipArchive& archive, std::uint64_t index);
    ~ZipStream();
    ZipStream(const ZipStream&) = delete;
    ZipStream& operator=(const ZipStream&) = delete;
    // Appends up to `chunk` more bytes; false at the end of the entry.
    bool readMore(std::string& buffer, std::size_t chunk);

private:
    zip_file* file_ = nullptr;
    std::string name_;
    std::uint64_t total_ = 0;
    std::uint64_t max_ = 0;
    bool eof_ = false;
};

// Pull reader of an XML part of the archive: inflates more when the scanner
// asks for it and drops what has been read.
class XmlPart {
public:
    // No tag, comment, processing instruction or CDATA section may be longer
    // than this: each is held whole while it is read.
    static constexpr std::size_t kMaxToken = 16u << 20;

    // `namespaces` are the ones the reader tells elements by (see
    // xml::Scanner::setNamespaces).
    XmlPart(ZipArchive& archive, std::uint64_t index, std::span<const xml::Namespace> namespaces = {});
    // The next event (never NeedMore). Views stay valid until the next call.
    xml::Event next();
    xml::Scanner& scanner() { return scanner_; }

private:
    ZipStream stream_;
    std::string buffer_;
    xml::Scanner scanner_;
    bool final_ = false;
};

} // namespace sheet
