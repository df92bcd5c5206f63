/*
 * Runs the goods statements straight through the client's object interface. The statement text is
 * prepared once per connection. Parameters are described as 64-bit integers or UTF-8 texts and
 * every output column as UTF-8 text, so the server converts each value to the statement's own
 * types. Every client failure becomes an fbkit::Error carrying the server's text and first code. A
 * DirectStatement remembers the attachment it was prepared on, so a reconnect makes the next call
 * prepare again. Each call needs an active transaction.
 */
#include "goods/DirectStatement.h"

#include "fbkit/Charset.h"
#include "fbkit/Client.h"

#include <firebird/Interface.h>

#include <algorithm>
#include <cstring>
#include <deque>

namespace catloader::goods {

using namespace Firebird;

namespace {

constexpr unsigned kCharsetUtf8 = 4;
constexpr unsigned kDialect = 3;
// Output texts: wide enough for any column the goods statements give back.
constexpr unsigned kOutputLength = 4 * 500 + 4;

// Each Status takes a fresh status object from the master interface and disposes it on scope exit.
// The wrapper makes a failing call throw FbException, and operator& lets `&st` be passed where the
// API takes a status pointer.
struct Status {
    ThrowStatusWrapper w;
    Status() : w(fbkit::Client::instance().master()->getStatus()) {}
    ~Status() { w.dispose(); }
    ThrowStatusWrapper* operator&() { return &w; }
};

// A part that is already valid UTF-8 is kept as it is; any other part is read in the connection's
// character set and converted.
std::string statusPart(const std::string& bytes, const std::string& charset) {
    return fbkit::isUtf8(bytes) ? bytes : fbkit::connectionTextToUtf8(bytes, charset);
}

// The server's text of a failed call (each part in UTF-8, lines joined with
// CR LF) and the first code of the status vector, as fbkit gives them.
[[noreturn]] void raise(const FbException& e, const std::string& charset) {
    const intptr_t* v = e.getStatus()->getErrors();
    std::vector<intptr_t> parts;
    // A deque, because push_back keeps earlier elements in place, so the c_str pointers already
    // stored in `parts` stay valid.
    std::deque<std::string> texts;
    for (const intptr_t* p = v; p && *p != isc_arg_end;) {
        const intptr_t kind = *p++;
        switch (kind) {
        // A counted string is not null-terminated. It is copied with its length and passed on as a
        // plain string argument that points at the converted copy.
        case isc_arg_cstring: {
            const auto length = static_cast<std::size_t>(p[0]);
            texts.push_back(statusPart(std::string(reinterpret_cast<const char*>(p[1]), length), charset));
            parts.push_back(isc_arg_string);
            parts.push_back(reinterpret_cast<intptr_t>(texts.back().c_str()));
            p += 2;
            break;
        }
        case isc_arg_string:
        case isc_arg_interpreted:
        case isc_arg_sql_state:
            texts.push_back(statusPart(reinterpret_cast<const char*>(*p++), charset));
            parts.push_back(kind);
            parts.push_back(reinterpret_cast<intptr_t>(texts.back().c_str()));
            break;
        // Codes, numbers and every other kind carry one value, which is copied unchanged.
        default:
            parts.push_back(kind);
            parts.push_back(*p++);
            break;
        }
    }
    parts.push_back(isc_arg_end);
    // The formatted text is limited to this buffer.
    char buffer[8192];
    IStatus* converted = fbkit::Client::instance().master()->getStatus();
    converted->setErrors(parts.data());
    fbkit::Client::instance().util()->formatStatus(buffer, sizeof buffer, converted);
    converted->dispose();
    std::string text;
    // Lines are rejoined with CR LF and trailing breaks are dropped, so "a\nb\n" becomes "a\r\nb".
    for (const char* p = buffer; *p; ++p)
        text += *p == '\n' ? std::string("\r\n") : std::string(1, *p);
    while (text.size() >= 2 && text.compare(text.size() - 2, 2, "\r\n") == 0)
        text.resize(text.size() - 2);
    // The code is the first GDS code when the vector starts with one, otherwise 0.
    throw fbkit::Error(text, v && v[0] == isc_arg_gds ? static_cast<long>(v[1]) : 0);
}

// Runs f and turns any FbException into fbkit::Error, reading the server's text in the database's
// character set.
template <class F> auto guarded(const fbkit::Database& db, F&& f) -> decltype(f()) {
    try {
        return f();
    } catch (const FbException& e) {
        raise(e, db.charset());
    }
}

// A message of whole numbers (64 bits) and UTF-8 texts, described by us, so
// the server converts each value to the type the statement declares.
struct Message {
    // Metadata owned by the message and released with it; buf is laid out at the offsets this
    // metadata gives.
    IMessageMetadata* meta = nullptr;
    std::vector<std::uint8_t> buf;
    ~Message() {
        if (meta)
            meta->release();
    }
};

// The statement's parameter count must match `values`, unless the statement takes none. The +1 on
// each type marks it nullable. A value that holds no integer, a null included, is described as
// text.
void buildInput(IStatement* stmt, const std::vector<fbkit::Value>& values, Message& m) {
    Status st;
    IMessageMetadata* im = stmt->getInputMetadata(&st);
    const unsigned n = im->getCount(&st);
    if (n == 0) {
        im->release();
        return;
    }
    if (n != values.size()) {
        im->release();
        throw fbkit::Error("Wrong number of statement parameters");
    }
    IMetadataBuilder* b = im->getBuilder(&st);
    im->release();
    for (unsigned i = 0; i < n; ++i) {
        b->setSubType(&st, i, 0);
        b->setScale(&st, i, 0);
        if (std::holds_alternative<std::int64_t>(values[i].v)) {
            b->setType(&st, i, SQL_INT64 + 1);
            b->setLength(&st, i, sizeof(std::int64_t));
        } else {
            const auto* s = std::get_if<std::string>(&values[i].v);
            b->setType(&st, i, SQL_VARYING + 1);
            b->setCharSet(&st, i, kCharsetUtf8);
            // An empty text or a null still gets length 1.
            b->setLength(&st, i, s && !s->empty() ? static_cast<unsigned>(s->size()) : 1u);
        }
    }
    m.meta = b->getMetadata(&st);
    b->release();
    // The buffer starts zeroed, so unset fields and lengths read as 0.
    m.buf.assign(m.meta->getMessageLength(&st), 0);
    for (unsigned i = 0; i < n; ++i) {
        const fbkit::Value& v = values[i];
        std::uint8_t* field = m.buf.data() + m.meta->getOffset(&st, i);
        *reinterpret_cast<short*>(m.buf.data() + m.meta->getNullOffset(&st, i)) = v.isNull() ? -1 : 0;
        if (const auto* num = std::get_if<std::int64_t>(&v.v)) {
            std::memcpy(field, num, sizeof *num);
        } else if (const auto* s = std::get_if<std::string>(&v.v)) {
            if (s->size() > 32765)
                throw fbkit::Error("Text parameter too long");
            // A VARYING field is a 16-bit length followed by the bytes.
            const auto len = static_cast<std::uint16_t>(s->size());
            std::memcpy(field, &len, sizeof len);
            std::memcpy(field + sizeof len, s->data(), s->size());
        }
    }
}

// Every output column as UTF-8 text.
void buildOutput(IStatement* stmt, Message& m) {
    Status st;
    IMessageMetadata* om = stmt->getOutputMetadata(&st);
    const unsigned n = om->getCount(&st);
    if (n == 0) {
        om->release();
        return;
    }
    IMetadataBuilder* b = om->getBuilder(&st);
    // As short as each column allows, so that a fetch brings many rows.
    std::vector<unsigned> lengths(n, 32);
    for (unsigned i = 0; i < n; ++i) {
        // Clearing bit 0 drops the nullable flag, so nullable and non-null columns compare alike.
        const unsigned type = om->getType(&st, i) & ~1u;
        if (type == SQL_TEXT || type == SQL_VARYING)
            lengths[i] = std::min(kOutputLength, om->getLength(&st, i) * 4 + 4);
    }
    om->release();
    for (unsigned i = 0; i < n; ++i) {
        b->setType(&st, i, SQL_VARYING + 1);
        b->setSubType(&st, i, 0);
        b->setCharSet(&st, i, kCharsetUtf8);
        b->setLength(&st, i, lengths[i]);
        b->setScale(&st, i, 0);
    }
    m.meta = b->getMetadata(&st);
    b->release();
    m.buf.assign(m.meta->getMessageLength(&st), 0);
}

// A statement without output columns gives an empty row. A null column keeps the Field's default
// value; any other column is read as length-prefixed text.
Row readRow(const Message& m) {
    Row row;
    if (!m.meta)
        return row;
    Status st;
    const unsigned n = m.meta->getCount(&st);
    for (unsigned i = 0; i < n; ++i) {
        fbkit::Field f;
        if (!*reinterpret_cast<const short*>(m.buf.data() + m.meta->getNullOffset(&st, i))) {
            const std::uint8_t* field = m.buf.data() + m.meta->getOffset(&st, i);
            std::uint16_t len = 0;
            std::memcpy(&len, field, sizeof len);
            f.value = std::string(reinterpret_cast<const char*>(field + sizeof len), len);
        }
        row.push_back(std::move(f));
    }
    return row;
}

} // namespace

DirectStatement::DirectStatement(fbkit::Database& db, std::string text) : db_(db), text_(std::move(text)) {}

DirectStatement::~DirectStatement() { release(); }

// Free is called only on the connection the statement was prepared on; after a reconnect the
// handle is just released. If free throws, the handle is still released.
void DirectStatement::release() {
    if (!stmt_)
        return;
    try {
        Status st;
        if (att_ == db_.attachment())
            stmt_->free(&st);
        else
            stmt_->release();
    } catch (...) {
        stmt_->release();
    }
    stmt_ = nullptr;
    att_ = nullptr;
}

// The statement is reused while the attachment it was prepared on is still current. The text is
// converted from UTF-8 to the connection's character set before preparing.
void DirectStatement::prepare(fbkit::Transaction& tr) {
    if (!tr.active())
        throw fbkit::Error("Transaction is not active");
    if (stmt_ && att_ == db_.attachment())
        return;
    if (stmt_) { // prepared on a connection that has since been closed
        stmt_->release();
        stmt_ = nullptr;
    }
    guarded(db_, [&] {
        Status st;
        const std::string wire = fbkit::utf8ToConnectionText(text_, db_.charset());
        stmt_ = db_.attachment()->prepare(&st, tr.handle(), 0, wire.c_str(), kDialect,
                                          IStatement::PREPARE_PREFETCH_METADATA);
        att_ = db_.attachment();
    });
}

// Builds both messages anew for each call and executes once. The result is the single output row,
// or an empty row when there is no output.
Row DirectStatement::executeOne(fbkit::Transaction& tr, const std::vector<fbkit::Value>& params) {
    prepare(tr);
    return guarded(db_, [&] {
        Message in, out;
        buildInput(stmt_, params, in);
        buildOutput(stmt_, out);
        Status st;
        stmt_->execute(&st, tr.handle(), in.meta, in.buf.empty() ? nullptr : in.buf.data(), out.meta,
                       out.meta ? out.buf.data() : nullptr);
        return readRow(out);
    });
}

// Fetches until the cursor reports no more rows, then closes it. On any error the cursor is
// released and the error goes on through guarded as fbkit::Error.
std::vector<Row> DirectStatement::fetchAll(fbkit::Transaction& tr, const std::vector<fbkit::Value>& params) {
    prepare(tr);
    return guarded(db_, [&] {
        Message in, out;
        buildInput(stmt_, params, in);
        buildOutput(stmt_, out);
        Status st;
        IResultSet* cursor =
            stmt_->openCursor(&st, tr.handle(), in.meta, in.buf.empty() ? nullptr : in.buf.data(), out.meta, 0);
        std::vector<Row> rows;
        try {
            while (cursor->fetchNext(&st, out.buf.data()) == IStatus::RESULT_OK)
                rows.push_back(readRow(out));
            cursor->close(&st);
        } catch (...) {
            cursor->release();
            throw;
        }
        return rows;
    });
}

// Commits the work so far but keeps the transaction's handle open for further statements; an
// inactive transaction is refused.
void commitRetaining(fbkit::Transaction& tr) {
    if (!tr.active())
        throw fbkit::Error("Transaction is not active");
    guarded(tr.database(), [&] {
        Status st;
        tr.handle()->commitRetaining(&st);
    });
}

// Undoes the work so far and keeps the transaction open, under the same rule as commitRetaining.
void rollbackRetaining(fbkit::Transaction& tr) {
    if (!tr.active())
        throw fbkit::Error("Transaction is not active");
    guarded(tr.database(), [&] {
        Status st;
        tr.handle()->rollbackRetaining(&st);
    });
}

} // namespace catloader::goods
