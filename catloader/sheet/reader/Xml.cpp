#include "reader/Xml.h"

#include "reader/Errors.h"
#include "reader/Text.h"

#include <cstring>

namespace sheet::xml {

namespace {

[[noreturn]] void damaged(const char* what) {
    throw OpenError(std::string("The workbook is damaged: ") + what);
}

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool isNameEnd(char c) { return isSpace(c) || c == '/' || c == '>' || c == '='; }

} // namespace

std::string_view localName(std::string_view q) {
    const auto c = q.rfind(':');
    return c == std::string_view::npos ? q : q.substr(c + 1);
}

std::string_view prefix(std::string_view q) {
    const auto c = q.rfind(':');
    return c == std::string_view::npos ? std::string_view() : q.substr(0, c);
}

void decode(std::string_view raw, std::string& out, bool attribute) {
    const std::size_t n = raw.size();
    std::size_t i = 0;
    while (i < n) {
        // Copy the run of ordinary characters at once.
        std::size_t j = i;
        while (j < n && raw[j] != '&' && raw[j] != '\r' && !(attribute && (raw[j] == '\n' || raw[j] == '\t')))
            ++j;
        out.append(raw.data() + i, j - i);
        if (j >= n)
            break;
        i = j;
        const char c = raw[i];
        if (c == '\r') {
            out += attribute ? ' ' : '\n';
            ++i;
            if (i < n && raw[i] == '\n')
                ++i;
            continue;
        }
        if (c == '\n' || c == '\t') {
            out += ' ';
            ++i;
            continue;
        }
        // An entity or character reference.
        const auto semi = raw.find(';', i);
        if (semi == std::string_view::npos || semi - i > 12) {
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
            const bool hex = ent[1] == 'x' || ent[1] == 'X';
            const std::size_t start = hex ? 2 : 1;
            if (start >= ent.size())
                ok = false;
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
                if (cp > 0x10FFFF)
                    ok = false;
            }
            if (!ok) {
                out += '&';
                ++i;
                continue;
            }
            text::appendCodePoint(out, cp);
        } else {
            // Not one of the five predefined entities: kept as written.
            out.append(raw.data() + i, semi + 1 - i);
        }
        i = semi + 1;
    }
}

const Attr* Scanner::attr(std::string_view local) const {
    for (const Attr& a : attrs_)
        if (localName(a.name) == local)
            return &a;
    return nullptr;
}

Event Scanner::needMore() {
    if (!final_)
        return Event::NeedMore;
    damaged("an XML part ends in the middle of a tag");
}

bool Scanner::parseStart(std::size_t p) {
    // data_[p] is the first character of the name.
    const char* d = data_.data();
    const std::size_t n = data_.size();
    std::size_t q = p;
    while (q < n && !isNameEnd(d[q]))
        ++q;
    if (q >= n)
        return false;
    name_ = std::string_view(d + p, q - p);
    if (name_.empty())
        damaged("a tag without a name");
    attrs_.clear();
    for (;;) {
        while (q < n && isSpace(d[q]))
            ++q;
        if (q >= n)
            return false;
        if (d[q] == '>') {
            selfClosing_ = false;
            pos_ = q + 1;
            return true;
        }
        if (d[q] == '/') {
            if (q + 1 >= n)
                return false;
            if (d[q + 1] != '>')
                damaged("a broken tag");
            selfClosing_ = true;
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
        if (q >= n)
            return false;
        if (d[q] != '=' || ae == an)
            damaged("an attribute without a value");
        ++q;
        while (q < n && isSpace(d[q]))
            ++q;
        if (q >= n)
            return false;
        const char quote = d[q];
        if (quote != '"' && quote != '\'')
            damaged("an attribute value without quotes");
        const void* e = std::memchr(d + q + 1, quote, n - q - 1);
        if (!e)
            return false;
        const std::size_t ve = std::size_t(static_cast<const char*>(e) - d);
        attrs_.push_back(Attr{std::string_view(d + an, ae - an), std::string_view(d + q + 1, ve - q - 1)});
        if (attrs_.size() > 4096)
            damaged("a tag with too many attributes");
        q = ve + 1;
    }
}

Event Scanner::next() {
    if (pendingEnd_) {
        pendingEnd_ = false;
        return Event::End;
    }
    const char* d = data_.data();
    const std::size_t n = data_.size();
    for (;;) {
        if (pos_ >= n) {
            if (final_)
                return Event::Finished;
            return Event::NeedMore;
        }
        if (d[pos_] != '<') {
            const void* lt = std::memchr(d + pos_, '<', n - pos_);
            if (!lt) {
                if (!final_)
                    return Event::NeedMore;
                text_ = std::string_view(d + pos_, n - pos_);
                pos_ = n;
            } else {
                const std::size_t e = std::size_t(static_cast<const char*>(lt) - d);
                text_ = std::string_view(d + pos_, e - pos_);
                pos_ = e;
            }
            cdata_ = false;
            return Event::Text;
        }
        if (pos_ + 1 >= n)
            return needMore();
        const char c = d[pos_ + 1];
        if (c == '/') {
            std::size_t q = pos_ + 2;
            const void* gt = std::memchr(d + q, '>', n - q);
            if (!gt)
                return needMore();
            std::size_t e = std::size_t(static_cast<const char*>(gt) - d);
            std::size_t ne = q;
            while (ne < e && !isSpace(d[ne]))
                ++ne;
            name_ = std::string_view(d + q, ne - q);
            pos_ = e + 1;
            return Event::End;
        }
        if (c == '?') {
            const std::string_view rest(d + pos_, n - pos_);
            const auto e = rest.find("?>");
            if (e == std::string_view::npos)
                return needMore();
            pos_ += e + 2;
            continue;
        }
        if (c == '!') {
            const std::string_view rest(d + pos_, n - pos_);
            if (rest.size() < 9)
                return needMore();
            if (rest.substr(0, 4) == "<!--") {
                const auto e = rest.find("-->", 4);
                if (e == std::string_view::npos)
                    return needMore();
                pos_ += e + 3;
                continue;
            }
            if (rest.substr(0, 9) == "<![CDATA[") {
                const auto e = rest.find("]]>", 9);
                if (e == std::string_view::npos)
                    return needMore();
                text_ = rest.substr(9, e - 9);
                cdata_ = true;
                pos_ += e + 3;
                return Event::Text;
            }
            damaged("an XML part declares a document type, which workbooks never do");
        }
        if (!parseStart(pos_ + 1))
            return needMore();
        return Event::Start;
    }
}

} // namespace sheet::xml
