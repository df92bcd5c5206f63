/*
 * A pull scanner over a growing buffer of workbook XML. Each call to Scanner::next reads on from
 * pos_ in data_ and returns one Start, End or Text event, NeedMore when the buffer stops mid-token
 * while more may be appended, or Finished. Names, attribute values and text are handed out raw as
 * views into data_, and decode turns them into text with line ends normalized and references
 * replaced. Namespace declarations are kept as a stack of bindings tagged with element depth. End
 * is reported first, and its element's bindings are popped only at the start of the following
 * call.
 */
#include "reader/Xml.h"

#include "reader/Errors.h"

#include "charset/Charset.h"

#include <algorithm>
#include <cstring>

namespace sheet::xml {

namespace {

// Every structural fault ends parsing by throwing OpenError with this prefix; being noreturn lets
// needMore end without a return after calling it.
[[noreturn]] void damaged(const char* what) {
    throw OpenError(std::string("The workbook is damaged: ") + what);
}

bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}
// A name stops at a blank, '/', '>' or '=', so in `<a/>` the name is `a`.
bool isNameEnd(char c) {
    return isSpace(c) || c == '/' || c == '>' || c == '=';
}

// A reference runs from '&' to ';' over at most this many characters.
constexpr std::size_t kMaxReference = 13;
// Letters cover named entities, digits and '#' cover character references, and the 'x' of a hex
// reference is a letter.
bool isReferenceChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '#';
}

// Blanks, and the bytes of a byte order mark, are all that may stand
// outside the root element.
bool blankOutsideRoot(std::string_view s) {
    // Checked byte by byte, so empty text passes.
    for (const char c : s)
        if (!isSpace(c) && c != '\xEF' && c != '\xBB' && c != '\xBF') return false;
    return true;
}

// Namespace declarations held at once, and the length of a prefix.
constexpr std::size_t kMaxBindings = 4096;
constexpr std::size_t kMaxPrefix = 1024;

} // namespace

// Everything after the last colon, or the whole name: `x:r` gives `r`.
std::string_view localName(std::string_view q) {
    const auto c = q.rfind(':');
    return c == std::string_view::npos ? q : q.substr(c + 1);
}

// Everything before the last colon; an unprefixed name gives an empty view.
std::string_view prefix(std::string_view q) {
    const auto c = q.rfind(':');
    return c == std::string_view::npos ? std::string_view() : q.substr(0, c);
}

// Appends to out without clearing it, so a value can be built across several text chunks; with
// attribute set, tab, line feed and carriage return all become spaces.
void decode(std::string_view raw, std::string& out, bool attribute) {
    const std::size_t n = raw.size();
    std::size_t i = 0;
    while (i < n) {
        // Copy the run of ordinary characters at once.
        std::size_t j = i;
        // The run stops at '&', at a carriage return, and in attributes also at a line feed or
        // tab, since each of these is rewritten.
        while (j < n && raw[j] != '&' && raw[j] != '\r' && !(attribute && (raw[j] == '\n' || raw[j] == '\t')))
            ++j;
        out.append(raw.data() + i, j - i);
        if (j >= n) break;
        i = j;
        const char c = raw[i];
        // A CR LF pair yields one character, so `a\r\nb` becomes `a\nb` in text and `a b` in an
        // attribute.
        if (c == '\r') {
            out += attribute ? ' ' : '\n';
            ++i;
            if (i < n && raw[i] == '\n') ++i;
            continue;
        }
        if (c == '\n' || c == '\t') {
            out += ' ';
            ++i;
            continue;
        }
        // An entity or character reference: '&', up to eleven letters, digits
        // or '#', then ';'. Looking no further keeps decoding linear.
        std::size_t semi = i + 1;
        // limit is i + 13, so semi can reach at most i + 12, leaving at most eleven characters
        // between '&' and ';'.
        const std::size_t limit = std::min(n, i + kMaxReference);
        while (semi < limit && isReferenceChar(raw[semi]))
            ++semi;
        // With no ';' in reach, or a character that cannot be in a reference, only the '&' is
        // copied and scanning resumes after it, so `a & b` stays as written.
        if (semi >= limit || raw[semi] != ';') {
            out += '&';
            ++i;
            continue;
        }
        const std::string_view ent = raw.substr(i + 1, semi - i - 1);
        if (ent == "lt")
            out += '<';
        else if (ent == "gt")
            out += '>';
        else if (ent == "amp")
            out += '&';
        else if (ent == "quot")
            out += '"';
        else if (ent == "apos")
            out += '\'';
        else if (ent.size() >= 2 && ent[0] == '#') {
            std::uint32_t cp = 0;
            bool ok = true;
            // `&#x41;` starts its digits at index 2 and `&#65;` at index 1; a bare `&#x` has no
            // digits and fails.
            const bool hex = ent[1] == 'x' || ent[1] == 'X';
            const std::size_t start = hex ? 2 : 1;
            if (start >= ent.size()) ok = false;
            for (std::size_t k = start; ok && k < ent.size(); ++k) {
                const char d = ent[k];
                int v;
                if (d >= '0' && d <= '9')
                    v = d - '0';
                else if (hex && d >= 'a' && d <= 'f')
                    v = d - 'a' + 10;
                else if (hex && d >= 'A' && d <= 'F')
                    v = d - 'A' + 10;
                else {
                    ok = false;
                    break;
                }
                cp = cp * (hex ? 16 : 10) + std::uint32_t(v);
                // The loop stops once the value passes 0x10FFFF, so it cannot overflow, and
                // `&#1114112;` (0x110000) is rejected.
                if (cp > 0x10FFFF) ok = false;
            }
            // A malformed or out-of-range character reference copies only the '&', leaving the
            // rest to be read as ordinary text.
            if (!ok) {
                out += '&';
                ++i;
                continue;
            }
            charset::appendCodePoint(out, cp);
        } else {
            // Not one of the five predefined entities: kept as written.
            out.append(raw.data() + i, semi + 1 - i);
        }
        i = semi + 1;
    }
}

// Matches by local name alone, ignoring prefix, and returns the first match; the pointer refers
// into attrs_, which parseStart clears on the next start tag.
const Attr* Scanner::attr(std::string_view local) const {
    for (const Attr& a : attrs_)
        if (localName(a.name) == local) return &a;
    return nullptr;
}

// Matches the whole written name, prefix included, such as `r:id`.
const Attr* Scanner::plainAttr(std::string_view name) const {
    for (const Attr& a : attrs_)
        if (a.name == name) return &a;
    return nullptr;
}

// Turns each xmlns or xmlns:p attribute of the current start tag into a binding, mapping its
// decoded URI to the id of a matching entry in known_.
void Scanner::declareNamespaces() {
    for (const Attr& a : attrs_) {
        const std::string_view n = a.name;
        // Names that merely begin with xmlns, such as `xmlnsx`, are skipped; `xmlns` alone
        // declares the default.
        if (n.size() < 5 || n.compare(0, 5, "xmlns") != 0 || (n.size() > 5 && n[5] != ':')) continue;
        const std::string_view p = n.size() > 5 ? n.substr(6) : std::string_view();
        if (p.size() > kMaxPrefix) damaged("a namespace prefix is too long");
        if (bindings_.size() >= kMaxBindings) damaged("an XML part declares too many namespaces");
        std::string uri;
        decode(a.raw, uri, true);
        int id = uri.empty() ? kNoNamespace : kOtherNamespace; // xmlns="" takes the default away
        for (const Namespace& k : known_)
            if (k.name == uri) id = k.id;
        // The depth lets leaveElement drop this binding when its element closes.
        bindings_.push_back(Binding{std::string(p), id, depth_});
        if (p.empty()) defaultNs_ = id;
        // The cached lookup in resolve may name a prefix this declaration rebinds.
        cacheValid_ = false;
    }
}

// Runs from next one call after End, so the end tag's prefix still resolves under the closed
// element's own declarations.
void Scanner::leaveElement() {
    --depth_;
    // No binding belongs to the closed element, so the default namespace is unchanged.
    if (bindings_.empty() || bindings_.back().depth <= depth_) return;
    while (!bindings_.empty() && bindings_.back().depth > depth_)
        bindings_.pop_back();
    defaultNs_ = kNoNamespace;
    // Restores the nearest remaining default declaration, or no namespace when none is left.
    for (auto it = bindings_.rbegin(); it != bindings_.rend(); ++it)
        if (it->prefix.empty()) {
            defaultNs_ = it->id;
            break;
        }
    cacheValid_ = false;
}

// Unprefixed attributes have no namespace and unprefixed elements take the default; an undeclared
// prefix gives kOtherNamespace, and searching from the back makes the newest binding win.
int Scanner::resolve(std::string_view p, bool attribute) const {
    if (p.empty()) return attribute ? kNoNamespace : defaultNs_;
    if (cacheValid_ && p == cachedPrefix_) return cachedNs_;
    int id = kOtherNamespace;
    for (auto it = bindings_.rbegin(); it != bindings_.rend(); ++it)
        if (it->prefix == p) {
            id = it->id;
            break;
        }
    cachedPrefix_.assign(p);
    cachedNs_ = id;
    cacheValid_ = true;
    return id;
}

// Decides how much text to hand out when data ends mid-text, holding back a trailing possible
// reference and a trailing carriage return; data ending `x&am` with from at x returns a cut before
// '&', so `x` goes out and `&am` waits.
std::size_t Scanner::textCut(std::size_t from, std::size_t end) const {
    // Only the last '&' can start a reference whose end is not read yet:
    // any later '&' would end it.
    const char* d = data_.data();
    std::size_t cut = end;
    // Only the last kMaxReference characters can hold a reference that is still open.
    const std::size_t low = end - from > kMaxReference ? end - kMaxReference : from;
    for (std::size_t i = end; i > low; --i) {
        if (d[i - 1] != '&') continue;
        std::size_t k = i;
        while (k < end && isReferenceChar(d[k]))
            ++k;
        // If something other than a reference character follows the '&', it can never become a
        // reference, so nothing is held back.
        if (k == end) cut = i - 1;
        break;
    }
    // A carriage return and the line feed after it make one line end.
    if (cut > from && d[cut - 1] == '\r') --cut;
    return cut;
}

// A shortage mid-tag is normal while more data may come, but once final_ is set it means the part
// was cut short.
Event Scanner::needMore() {
    if (!final_) return Event::NeedMore;
    damaged("an XML part ends in the middle of a tag");
}

// Splits at the last colon, as prefix and localName do, so `a:b:c` gives prefix `a:b` and local
// name `c`.
void Scanner::setName(std::string_view qname) {
    name_ = qname;
    std::size_t c = qname.size();
    while (c > 0 && qname[c - 1] != ':')
        --c;
    prefix_ = c > 0 ? qname.substr(0, c - 1) : std::string_view();
    local_ = qname.substr(c);
}

// Returns false without moving pos_ when the tag is not complete in data_, so next can retry from
// the same '<' after more data arrives.
bool Scanner::parseStart(std::size_t p) {
    // data_[p] is the first character of the name.
    const char* d = data_.data();
    const std::size_t n = data_.size();
    std::size_t q = p;
    while (q < n && !isNameEnd(d[q]))
        ++q;
    // The name reaches the end of the buffer, so the tag may go on.
    if (q >= n) return false;
    setName(std::string_view(d + p, q - p));
    if (name_.empty()) damaged("a tag without a name");
    attrs_.clear();
    for (;;) {
        while (q < n && isSpace(d[q]))
            ++q;
        if (q >= n) return false;
        if (d[q] == '>') {
            selfClosing_ = false;
            pos_ = q + 1;
            return true;
        }
        if (d[q] == '/') {
            if (q + 1 >= n) return false;
            // '/' inside a tag must be directly followed by '>'.
            if (d[q + 1] != '>') damaged("a broken tag");
            selfClosing_ = true;
            // A self-closing tag reports End on the next call without reading any more data.
            pendingEnd_ = true;
            pos_ = q + 2;
            return true;
        }
        const std::size_t an = q;
        while (q < n && !isNameEnd(d[q]))
            ++q;
        const std::size_t ae = q;
        while (q < n && isSpace(d[q]))
            ++q;
        if (q >= n) return false;
        // Each attribute needs a name and '=', so `<a b>` is rejected.
        if (d[q] != '=' || ae == an) damaged("an attribute without a value");
        ++q;
        while (q < n && isSpace(d[q]))
            ++q;
        if (q >= n) return false;
        const char quote = d[q];
        if (quote != '"' && quote != '\'') damaged("an attribute value without quotes");
        // The value ends only at the matching quote, so a '>' inside it does not end the tag; the
        // value is kept undecoded.
        const void* e = std::memchr(d + q + 1, quote, n - q - 1);
        if (!e) return false;
        const std::size_t ve = std::size_t(static_cast<const char*>(e) - d);
        attrs_.push_back(Attr{std::string_view(d + an, ae - an), std::string_view(d + q + 1, ve - q - 1)});
        // Caps a tag at 4096 attributes.
        if (attrs_.size() > 4096) damaged("a tag with too many attributes");
        q = ve + 1;
    }
}

// Each call yields one event, after first running the work deferred by the previous one.
Event Scanner::next() {
    // The previous event was End: only now are that element's depth and bindings removed.
    if (leaving_) {
        leaving_ = false;
        leaveElement();
    }
    if (pendingEnd_) {
        pendingEnd_ = false;
        leaving_ = true;
        return Event::End;
    }
    const char* d = data_.data();
    const std::size_t n = data_.size();
    for (;;) {
        // All data has been read: Finished only if nothing more will be appended.
        if (pos_ >= n) {
            if (final_) return Event::Finished;
            return Event::NeedMore;
        }
        if (d[pos_] != '<') {
            const void* lt = std::memchr(d + pos_, '<', n - pos_);
            std::size_t e = n;
            if (lt) {
                e = std::size_t(static_cast<const char*>(lt) - d);
            } else if (!final_) {
                // The text goes on past the data read so far: give what is
                // here, so that no text is held whole.
                e = textCut(pos_, n);
                // Everything here may be part of an unfinished reference or line end, so wait for
                // more.
                if (e == pos_) return Event::NeedMore;
            }
            text_ = std::string_view(d + pos_, e - pos_);
            pos_ = e;
            cdata_ = false;
            // Depth 0 text lies before or after the root element, where only blanks and byte order
            // mark bytes may stand.
            if (depth_ == 0 && !blankOutsideRoot(text_))
                damaged("an XML part holds text outside its root element");
            return Event::Text;
        }
        if (pos_ + 1 >= n) return needMore();
        const char c = d[pos_ + 1];
        if (c == '/') {
            std::size_t q = pos_ + 2;
            const void* gt = std::memchr(d + q, '>', n - q);
            if (!gt) return needMore();
            std::size_t e = std::size_t(static_cast<const char*>(gt) - d);
            std::size_t ne = q;
            while (ne < e && !isSpace(d[ne]))
                ++ne;
            setName(std::string_view(d + q, ne - q));
            pos_ = e + 1;
            if (depth_ == 0) damaged("an XML part closes an element it never opened");
            leaving_ = true;
            return Event::End;
        }
        // Processing instructions, the XML declaration among them, are skipped whole.
        if (c == '?') {
            const std::string_view rest(d + pos_, n - pos_);
            const auto e = rest.find("?>");
            if (e == std::string_view::npos) return needMore();
            pos_ += e + 2;
            continue;
        }
        if (c == '!') {
            const std::string_view rest(d + pos_, n - pos_);
            // Waits until nine characters are present, enough to tell a comment from a CDATA
            // section.
            if (rest.size() < 9) return needMore();
            if (rest.substr(0, 4) == "<!--") {
                const auto e = rest.find("-->", 4);
                if (e == std::string_view::npos) return needMore();
                pos_ += e + 3;
                continue;
            }
            if (rest.substr(0, 9) == "<![CDATA[") {
                const auto e = rest.find("]]>", 9);
                if (e == std::string_view::npos) return needMore();
                // CDATA content is returned verbatim and marked by cdata_.
                text_ = rest.substr(9, e - 9);
                cdata_ = true;
                pos_ += e + 3;
                if (depth_ == 0) damaged("an XML part holds text outside its root element");
                return Event::Text;
            }
            damaged("an XML part declares a document type, which workbooks never do");
        }
        // Any other '<' opens an element; depth rises before the declarations are read, so the new
        // bindings carry this element's depth.
        if (!parseStart(pos_ + 1)) return needMore();
        ++depth_;
        declareNamespaces();
        // The root element's namespace is recorded in rootNs_.
        if (depth_ == 1) rootNs_ = ns();
        return Event::Start;
    }
}

} // namespace sheet::xml
