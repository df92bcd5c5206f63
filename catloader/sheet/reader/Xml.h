#pragma once

// A small pull scanner for the XML parts of workbooks. It reads a buffer in
// place, reports start tags, end tags and text, and asks for more input when a
// token runs past the end of the data given so far, so that a part can be read
// while it is being inflated. Document type declarations are refused, so no
// entity can expand.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace sheet::xml {

enum class Event { Start, End, Text, NeedMore, Finished };

struct Attr {
    std::string_view name; // qualified
    std::string_view raw;  // value as written (entities not decoded)
};

std::string_view localName(std::string_view qname);
std::string_view prefix(std::string_view qname);

// Appends the decoded form of `raw` (entities and character references,
// line endings normalised; in attribute values also tabs and line breaks
// become blanks).
void decode(std::string_view raw, std::string& out, bool attribute);

class Scanner {
public:
    // The data to read; the position is kept, so after NeedMore the caller
    // passes the same data with more appended (or with the first `consumed()`
    // bytes dropped and rebase() called).
    void setData(std::string_view data, bool final) {
        data_ = data;
        final_ = final;
    }
    std::size_t position() const { return pos_; }
    void rebase(std::size_t dropped) { pos_ -= dropped; }

    Event next();

    // For Start and End.
    std::string_view name() const { return name_; }
    std::string_view local() const { return localName(name_); }
    bool selfClosing() const { return selfClosing_; }
    // For Start.
    const std::vector<Attr>& attrs() const { return attrs_; }
    // The raw value of the first attribute with this local name, or null.
    const Attr* attr(std::string_view local) const;
    // For Text: the raw text, and whether it came from a CDATA section (not to
    // be decoded).
    std::string_view text() const { return text_; }
    bool cdata() const { return cdata_; }
    // Appends the decoded text of a Text event.
    void appendText(std::string& out) const {
        if (cdata_)
            out.append(text_);
        else
            decode(text_, out, false);
    }

private:
    Event needMore();
    bool parseStart(std::size_t p);

    std::string_view data_;
    bool final_ = true;
    std::size_t pos_ = 0;
    bool pendingEnd_ = false;
    bool selfClosing_ = false;
    std::string_view name_;
    std::string_view text_;
    bool cdata_ = false;
    std::vector<Attr> attrs_;
};

} // namespace sheet::xml
