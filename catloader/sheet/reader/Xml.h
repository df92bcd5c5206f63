#pragma once

// A small pull scanner for the XML parts of workbooks. It reads a buffer in
// place, reports start tags, end tags and text, and asks for more input when a
// tag runs past the end of the data given so far, so that a part can be read
// while it is being inflated. A text that runs past the end is reported in
// pieces, so that no text has to be held whole. Document type declarations
// are refused, so no entity can expand. The scanner keeps the depth of the
// current element and the namespaces declared around it.

#include <cstdint>
#include <span>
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
// become blanks). Linear in the length of `raw`: a reference is at most
// twelve characters long, and an '&' that starts none stays as it is.
void decode(std::string_view raw, std::string& out, bool attribute);

// A namespace the reader of a part tells elements by, and the number that
// stands for it (several names may share one number).
struct Namespace {
    std::string_view name;
    int id;
};
// The namespace of an unprefixed element where no default is declared, and
// of an unprefixed attribute.
inline constexpr int kNoNamespace = 0;
// Any namespace not in the reader's list, and an undeclared prefix.
inline constexpr int kOtherNamespace = -1;

class Scanner {
public:
    // The namespaces that ns() and attrNs() tell apart; the list must outlive
    // the scanner.
    void setNamespaces(std::span<const Namespace> known) { known_ = known; }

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
    std::string_view local() const { return local_; }
    bool selfClosing() const { return selfClosing_; }
    // The depth of the element (the root is 1); for Text, of the element
    // that holds the text (0 outside the root).
    std::size_t depth() const { return depth_; }
    // The namespace of the element: an id of the list, kNoNamespace or
    // kOtherNamespace.
    int ns() const { return resolve(prefix_, false); }
    // The namespace of the root element (once it has started).
    int rootNs() const { return rootNs_; }
    // For Start.
    const std::vector<Attr>& attrs() const { return attrs_; }
    // The raw value of the first attribute with this local name, or null.
    const Attr* attr(std::string_view local) const;
    // The raw value of the attribute of exactly this name without a prefix,
    // or null.
    const Attr* plainAttr(std::string_view name) const;
    int attrNs(const Attr& a) const { return resolve(prefix(a.name), true); }
    // For Text: the raw text, and whether it came from a CDATA section (not to
    // be decoded). A long text may come as several Text events in a row.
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
    struct Binding {
        std::string prefix;
        int id;
        std::size_t depth;
    };

    Event needMore();
    bool parseStart(std::size_t p);
    void setName(std::string_view qname);
    void declareNamespaces();
    void leaveElement();
    int resolve(std::string_view prefix, bool attribute) const;
    std::size_t textCut(std::size_t from, std::size_t end) const;

    std::string_view data_;
    bool final_ = true;
    std::size_t pos_ = 0;
    bool pendingEnd_ = false;
    bool leaving_ = false; // the End just reported: the depth drops at the next call
    bool selfClosing_ = false;
    std::size_t depth_ = 0;
    std::string_view name_, prefix_, local_;
    std::string_view text_;
    bool cdata_ = false;
    std::vector<Attr> attrs_;

    std::span<const Namespace> known_;
    std::vector<Binding> bindings_;
    int defaultNs_ = kNoNamespace;
    int rootNs_ = kNoNamespace;
    // The prefix last resolved, and its namespace.
    mutable std::string cachedPrefix_;
    mutable int cachedNs_ = kOtherNamespace;
    mutable bool cacheValid_ = false;
};

} // namespace sheet::xml
