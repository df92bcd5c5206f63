#include "fbkit/Database.h"

#include "fbkit/Charset.h"
#include "fbkit/Client.h"

#include <firebird/Interface.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <clocale>
#include <cmath>
#include <cstring>
#include <deque>
#include <langinfo.h>

namespace fbkit {

using namespace Firebird;

namespace {

constexpr unsigned kCharsetUtf8 = 4;
constexpr unsigned kDialect = 3;

// A status object for one call sequence, released when it goes out of scope.
struct Status {
    ThrowStatusWrapper w;
    Status() : w(Client::instance().master()->getStatus()) {}
    ~Status() { w.dispose(); }
    ThrowStatusWrapper* operator&() { return &w; }
};

std::string upper(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::toupper(c); });
    return s;
}

// One text part of a status vector in UTF-8. The vector does not tell where a
// part comes from: the server converts its own texts (messages, exception
// texts, names) to the connection character set, while file and host names
// may come back as the client sent them, that is in UTF-8. A part that is
// well-formed UTF-8 is taken as it stands; any other part is converted from the
// connection character set. Russian text in WIN1251 is in practice never
// well-formed UTF-8: each of its lowercase letters is a lead byte that no
// letter may follow.
std::string statusPart(const std::string& bytes, const std::string& charset) {
    return isUtf8(bytes) ? bytes : connectionTextToUtf8(bytes, charset);
}

// The server's text of a failed call, each text part in UTF-8, lines joined
// with CR LF, and the first error code of the vector.
[[noreturn]] void raise(const FbException& e, const std::string& charset) {
    const intptr_t* v = e.getStatus()->getErrors();
    std::vector<intptr_t> parts;
    std::deque<std::string> texts; // stable addresses for the rebuilt vector
    for (const intptr_t* p = v; p && *p != isc_arg_end;) {
        const intptr_t kind = *p++;
        switch (kind) {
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
        default:
            parts.push_back(kind);
            parts.push_back(*p++);
            break;
        }
    }
    parts.push_back(isc_arg_end);

    char buffer[8192];
    IStatus* converted = Client::instance().master()->getStatus();
    converted->setErrors(parts.data());
    Client::instance().util()->formatStatus(buffer, sizeof buffer, converted);
    converted->dispose();
    std::string text;
    for (const char* p = buffer; *p; ++p) {
        if (*p == '\n')
            text += "\r\n";
        else
            text += *p;
    }
    while (text.size() >= 2 && text.compare(text.size() - 2, 2, "\r\n") == 0)
        text.resize(text.size() - 2);
    std::vector<long> codes;
    for (std::size_t i = 0; i + 1 < parts.size(); i += 2)
        if (parts[i] == isc_arg_gds)
            codes.push_back(static_cast<long>(parts[i + 1]));
    throw Error(text, std::move(codes));
}

// The client library turns the UTF-8 file name into a path through the
// process's character type. In the plain C locale (a process that never set
// its locale, or whose locale is unset or not installed) that type is ASCII,
// and no path with other letters can pass ("Cannot transliterate character
// between character sets"): switch the character type to UTF-8 then. A locale
// with a character set of its own is left alone.
void ensureCharacterTypeHoldsUtf8() {
    if (std::strcmp(nl_langinfo(CODESET), "ANSI_X3.4-1968") == 0)
        std::setlocale(LC_CTYPE, "C.UTF-8");
}

// Runs f, turning the client library's exceptions into Error.
template <class F> auto guarded(const std::string& charset, F&& f) -> decltype(f()) {
    try {
        return f();
    } catch (const FbException& e) {
        raise(e, charset);
    }
}

std::string paramValue(const std::string& line, const char* name) {
    const std::size_t n = std::strlen(name);
    if (line.size() > n && line[n] == '=' && upper(line.substr(0, n)) == upper(name))
        return line.substr(n + 1);
    return {};
}

bool isIdentStart(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_'; }
bool isIdentChar(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '$';
}

// The closing delimiter of an alternative string literal q'<open>...<close>'.
char closingDelimiter(char open) {
    switch (open) {
    case '(': return ')';
    case '{': return '}';
    case '[': return ']';
    case '<': return '>';
    default: return open;
    }
}

// Replaces ":name" parameters by '?' (outside quotes and comments) and lists,
// for each '?', its name ("" for a positional one). Strings ('...', with ''
// inside read as two strings in a row, which comes to the same), quoted
// identifiers ("..."), alternative string literals (q'{...}'), line comments
// (-- to the end of the line) and block comments are copied as they stand.
std::string scanParams(const std::string& sql, std::vector<std::string>& names) {
    std::string out;
    names.clear();
    for (std::size_t i = 0; i < sql.size(); ++i) {
        const char c = sql[i];
        if ((c == 'q' || c == 'Q') && i + 2 < sql.size() && sql[i + 1] == '\'' &&
            (i == 0 || !isIdentChar(sql[i - 1]))) {
            const char close = closingDelimiter(sql[i + 2]);
            std::size_t end = i + 3;
            while (end + 1 < sql.size() && !(sql[end] == close && sql[end + 1] == '\''))
                ++end;
            const std::size_t stop = end + 1 < sql.size() ? end + 2 : sql.size();
            out.append(sql, i, stop - i);
            i = stop - 1;
        } else if (c == '\'' || c == '"') {
            const std::size_t end = sql.find(c, i + 1);
            const std::size_t stop = end == std::string::npos ? sql.size() : end + 1;
            out.append(sql, i, stop - i);
            i = stop - 1;
        } else if (c == '-' && i + 1 < sql.size() && sql[i + 1] == '-') {
            const std::size_t end = sql.find('\n', i);
            const std::size_t stop = end == std::string::npos ? sql.size() : end;
            out.append(sql, i, stop - i);
            i = stop - 1;
        } else if (c == '/' && i + 1 < sql.size() && sql[i + 1] == '*') {
            const std::size_t end = sql.find("*/", i + 2);
            const std::size_t stop = end == std::string::npos ? sql.size() : end + 2;
            out.append(sql, i, stop - i);
            i = stop - 1;
        } else if (c == '?') {
            names.emplace_back();
            out += '?';
        } else if (c == ':' && i + 1 < sql.size() && isIdentStart(sql[i + 1])) {
            std::size_t j = i + 1;
            while (j < sql.size() && isIdentChar(sql[j]))
                ++j;
            names.push_back(upper(sql.substr(i + 1, j - i - 1)));
            out += '?';
            i = j - 1;
        } else {
            out += c;
        }
    }
    return out;
}

unsigned bytesPerChar(unsigned charset) {
    switch (charset) {
    case 4: // UTF8
        return 4;
    case 3: // UNICODE_FSS
        return 3;
    default:
        return 1;
    }
}

} // namespace

// ---------------------------------------------------------------- Database

Database::~Database() {
    try {
        close();
    } catch (...) {
    }
}

void Database::open() {
    if (att_)
        return;
    if (name_.empty())
        throw Error("Database name is missing");
    Client& client = Client::instance();
    std::string user, password, lcCtype;
    for (const auto& line : params_) {
        if (auto v = paramValue(line, "user_name"); !v.empty())
            user = v;
        else if (line.rfind("password=", 0) == 0)
            password = line.substr(9);
        else if (auto c = paramValue(line, "lc_ctype"); !c.empty())
            lcCtype = c;
    }
    const std::string cs = lcCtype.empty() ? std::string("NONE") : upper(lcCtype);
    ensureCharacterTypeHoldsUtf8();
    guarded(cs, [&] {
        Status st;
        IXpbBuilder* dpb = client.util()->getXpbBuilder(&st, IXpbBuilder::DPB, nullptr, 0);
        try {
            if (!user.empty())
                dpb->insertString(&st, isc_dpb_user_name, user.c_str());
            dpb->insertString(&st, isc_dpb_password, password.c_str());
            if (!lcCtype.empty())
                dpb->insertString(&st, isc_dpb_lc_ctype, lcCtype.c_str());
            // The name is UTF-8 whatever the connection character set.
            dpb->insertTag(&st, isc_dpb_utf8_filename);
            att_ = client.provider()->attachDatabase(&st, name_.c_str(), dpb->getBufferLength(&st),
                                                     dpb->getBuffer(&st));
        } catch (...) {
            dpb->dispose();
            throw;
        }
        dpb->dispose();
    });
    charset_ = cs;
}

void Database::close() {
    if (!att_)
        return;
    std::optional<Error> failure;
    for (Transaction* t : transactions_) {
        if (t->active()) {
            try {
                t->commit();
            } catch (const Error& e) {
                if (!failure)
                    failure = e;
                try {
                    t->rollback();
                } catch (...) {
                }
            }
        }
        for (Query* q : t->queries_)
            q->releaseStatement();
    }
    try {
        Status st;
        att_->detach(&st);
    } catch (...) {
        // The connection is gone (the server went away): drop our handle.
        att_->release();
    }
    att_ = nullptr;
    if (failure)
        throw *failure;
}

bool Database::ping() {
    if (!att_)
        return false;
    try {
        Status st;
        att_->ping(&st);
        return true;
    } catch (const FbException&) {
        return false;
    }
}

// ------------------------------------------------------------- Transaction

Transaction::Transaction(Database& db) : db_(db) { db_.transactions_.push_back(this); }

Transaction::~Transaction() {
    if (tra_) {
        try {
            commit();
        } catch (...) {
            tra_->release();
            tra_ = nullptr;
        }
    }
    auto& list = db_.transactions_;
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
}

void Transaction::start() {
    if (tra_)
        throw Error("Transaction is already active");
    if (!db_.att_)
        throw Error("Database not connected");
    // An empty block for the default kind, exactly as before; read-only
    // read-committed with record versions (a reader neither waits for nor
    // blocks a writer).
    static const unsigned char readOnlyReadCommitted[] = {isc_tpb_version3, isc_tpb_read, isc_tpb_read_committed,
                                                          isc_tpb_rec_version, isc_tpb_wait};
    const bool readOnly = kind_ == Kind::ReadOnlyReadCommitted;
    guarded(db_.charset_, [&] {
        Status st;
        tra_ = readOnly ? db_.att_->startTransaction(&st, sizeof readOnlyReadCommitted, readOnlyReadCommitted)
                        : db_.att_->startTransaction(&st, 0, nullptr);
    });
    startedKind_ = kind_;
}

void Transaction::end(bool commitIt) {
    if (!tra_)
        throw Error("Transaction is not active");
    for (Query* q : queries_)
        q->close();
    if (commitIt) {
        guarded(db_.charset_, [&] {
            Status st;
            tra_->commit(&st);
        });
        tra_ = nullptr;
        return;
    }
    try {
        guarded(db_.charset_, [&] {
            Status st;
            tra_->rollback(&st);
        });
    } catch (...) {
        // A rollback that fails (connection lost) leaves nothing to end later.
        tra_->release();
        tra_ = nullptr;
        throw;
    }
    tra_ = nullptr;
}

void Transaction::commit() { end(true); }
void Transaction::rollback() { end(false); }
void Transaction::setInactive() {
    if (tra_)
        rollback();
}

// ------------------------------------------------------------------- Field

std::int64_t Field::asInt64() const {
    if (!value)
        return 0;
    std::string s = *value;
    while (!s.empty() && s.back() == ' ')
        s.pop_back();
    std::size_t b = 0;
    while (b < s.size() && s[b] == ' ')
        ++b;
    const char* first = s.data() + b;
    const char* last = s.data() + s.size();
    std::int64_t i = 0;
    auto r = std::from_chars(first, last, i);
    if (r.ec == std::errc() && r.ptr == last)
        return i;
    double d = 0;
    auto rd = std::from_chars(first, last, d);
    if (rd.ec == std::errc() && rd.ptr == last)
        return static_cast<std::int64_t>(std::llround(d));
    throw Error("'" + *value + "' is not a valid integer value");
}

// ------------------------------------------------------------------- Query

Query::Query(Database& db, Transaction& tr) : db_(db), tr_(tr) { tr_.queries_.push_back(this); }

Query::~Query() {
    try {
        close();
    } catch (...) {
    }
    releaseStatement();
    auto& list = tr_.queries_;
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
}

void Query::setSql(const std::string& text) {
    close();
    if (text != sql_) {
        sql_ = text;
        params_.clear();
        named_.clear();
    }
}

void Query::setParams(std::vector<Value> values) {
    close();
    params_ = std::move(values);
}

void Query::setParam(std::size_t index, Value value) {
    close();
    if (params_.size() <= index)
        params_.resize(index + 1);
    params_[index] = std::move(value);
}

void Query::setParam(const std::string& name, Value value) {
    close();
    named_[upper(name)] = std::move(value);
}

void Query::releaseStatement() {
    if (outMeta_) {
        outMeta_->release();
        outMeta_ = nullptr;
    }
    if (stmt_) {
        try {
            Status st;
            stmt_->free(&st);
        } catch (...) {
            stmt_->release();
        }
        stmt_ = nullptr;
        stmtAtt_ = nullptr;
    }
}

void Query::prepare() {
    std::vector<std::string> names;
    const std::string text = scanParams(sql_, names);
    if (stmt_ && stmtAtt_ == db_.att_ && text == preparedSql_)
        return;
    releaseStatement();
    preparedSql_ = text;
    names_ = names;
    guarded(db_.charset_, [&] {
        Status st;
        const std::string wire = utf8ToConnectionText(preparedSql_, db_.charset_);
        stmt_ = db_.att_->prepare(&st, tr_.tra_, 0, wire.c_str(), kDialect,
                                  IStatement::PREPARE_PREFETCH_METADATA);
        stmtAtt_ = db_.att_;
        IMessageMetadata* om = stmt_->getOutputMetadata(&st);
        const unsigned n = om->getCount(&st);
        outNames_.clear();
        if (n == 0) {
            om->release();
            return;
        }
        IMetadataBuilder* b = om->getBuilder(&st);
        for (unsigned i = 0; i < n; ++i) {
            const unsigned type = om->getType(&st, i) & ~1u;
            if (type == SQL_BLOB) {
                b->release();
                om->release();
                throw Error("BLOB columns are not supported");
            }
            unsigned length = 64;
            if (type == SQL_TEXT || type == SQL_VARYING)
                length = std::min(32765u, om->getLength(&st, i) / bytesPerChar(om->getCharSet(&st, i)) * 4 + 4);
            b->setType(&st, i, SQL_VARYING + 1);
            b->setSubType(&st, i, 0);
            b->setCharSet(&st, i, kCharsetUtf8);
            b->setLength(&st, i, length);
            b->setScale(&st, i, 0);
            const char* alias = om->getAlias(&st, i);
            outNames_.push_back(upper(alias && *alias ? alias : om->getField(&st, i)));
        }
        outMeta_ = b->getMetadata(&st);
        b->release();
        om->release();
        outBuf_.assign(outMeta_->getMessageLength(&st), 0);
    });
}

std::vector<std::uint8_t> Query::buildInput(IMessageMetadata** meta) {
    *meta = nullptr;
    std::vector<std::uint8_t> buf;
    guarded(db_.charset_, [&] {
        Status st;
        IMessageMetadata* im = stmt_->getInputMetadata(&st);
        const unsigned n = im->getCount(&st);
        if (n == 0) {
            im->release();
            return;
        }
        std::vector<const Value*> values(n);
        static const Value null;
        std::size_t positional = 0;
        for (unsigned i = 0; i < n; ++i) {
            const std::string name = i < names_.size() ? names_[i] : std::string();
            if (name.empty()) {
                values[i] = positional < params_.size() ? &params_[positional] : &null;
                ++positional;
            } else {
                auto it = named_.find(name);
                values[i] = it == named_.end() ? &null : &it->second;
            }
        }
        IMetadataBuilder* b = im->getBuilder(&st);
        for (unsigned i = 0; i < n; ++i) {
            const Value& v = *values[i];
            b->setSubType(&st, i, 0);
            b->setScale(&st, i, 0);
            if (auto* num = std::get_if<std::int64_t>(&v.v)) {
                (void)num;
                b->setType(&st, i, SQL_INT64 + 1);
                b->setLength(&st, i, sizeof(std::int64_t));
            } else {
                const auto* s = std::get_if<std::string>(&v.v);
                b->setType(&st, i, SQL_VARYING + 1);
                b->setCharSet(&st, i, kCharsetUtf8);
                b->setLength(&st, i, s && !s->empty() ? static_cast<unsigned>(s->size()) : 1u);
            }
        }
        IMessageMetadata* m = b->getMetadata(&st);
        b->release();
        im->release();
        buf.assign(m->getMessageLength(&st), 0);
        for (unsigned i = 0; i < n; ++i) {
            const Value& v = *values[i];
            std::uint8_t* field = buf.data() + m->getOffset(&st, i);
            auto* nullFlag = reinterpret_cast<short*>(buf.data() + m->getNullOffset(&st, i));
            *nullFlag = v.isNull() ? -1 : 0;
            if (auto* num = std::get_if<std::int64_t>(&v.v)) {
                std::memcpy(field, num, sizeof *num);
            } else if (auto* s = std::get_if<std::string>(&v.v)) {
                if (s->size() > 32765) {
                    m->release();
                    throw Error("Text parameter too long");
                }
                const auto len = static_cast<std::uint16_t>(s->size());
                std::memcpy(field, &len, sizeof len);
                std::memcpy(field + sizeof len, s->data(), s->size());
            }
        }
        *meta = m;
    });
    return buf;
}

void Query::readRow() {
    row_.clear();
    if (!outMeta_)
        return;
    guarded(db_.charset_, [&] {
        Status st;
        const unsigned n = outMeta_->getCount(&st);
        for (unsigned i = 0; i < n; ++i) {
            const std::uint8_t* field = outBuf_.data() + outMeta_->getOffset(&st, i);
            const auto* nullFlag = reinterpret_cast<const short*>(outBuf_.data() + outMeta_->getNullOffset(&st, i));
            Field f;
            if (!*nullFlag) {
                std::uint16_t len = 0;
                std::memcpy(&len, field, sizeof len);
                f.value = std::string(reinterpret_cast<const char*>(field + sizeof len), len);
            }
            row_.push_back(std::move(f));
        }
    });
}

void Query::open() {
    if (open_)
        return;
    if (!db_.connected())
        db_.open();
    if (!tr_.active())
        tr_.start();
    prepare();
    IMessageMetadata* inMeta = nullptr;
    std::vector<std::uint8_t> inBuf = buildInput(&inMeta);
    struct MetaGuard {
        IMessageMetadata* m;
        ~MetaGuard() {
            if (m)
                m->release();
        }
    } guard{inMeta};
    row_.clear();
    fetched_ = 0;
    eof_ = true;
    guarded(db_.charset_, [&] {
        Status st;
        const unsigned type = stmt_->getType(&st);
        if (type == isc_info_sql_stmt_select || type == isc_info_sql_stmt_select_for_upd) {
            cursor_ = stmt_->openCursor(&st, tr_.tra_, inMeta, inBuf.empty() ? nullptr : inBuf.data(), outMeta_, 0);
            open_ = true;
        } else {
            stmt_->execute(&st, tr_.tra_, inMeta, inBuf.empty() ? nullptr : inBuf.data(), outMeta_,
                           outMeta_ ? outBuf_.data() : nullptr);
        }
    });
    if (open_)
        fetch();
    else if (outMeta_)
        readRow(); // the output parameters of an executed procedure
}

void Query::fetch() {
    int result = IStatus::RESULT_NO_DATA;
    try {
        guarded(db_.charset_, [&] {
            Status st;
            result = cursor_->fetchNext(&st, outBuf_.data());
        });
    } catch (...) {
        close();
        throw;
    }
    if (result == IStatus::RESULT_OK) {
        ++fetched_;
        eof_ = false;
        readRow();
    } else {
        eof_ = true;
    }
}

void Query::next() {
    if (!open_ || eof_)
        return;
    fetch();
}

void Query::close() {
    if (cursor_) {
        try {
            Status st;
            cursor_->close(&st);
        } catch (...) {
            cursor_->release();
        }
        cursor_ = nullptr;
    }
    if (open_)
        row_.clear();
    open_ = false;
    eof_ = true;
    fetched_ = 0;
}

const Field& Query::field(int index) const {
    if (index < 0 || index >= static_cast<int>(row_.size()))
        throw Error("Field index out of range");
    return row_[static_cast<std::size_t>(index)];
}

const Field& Query::fieldByName(const std::string& name) const {
    const std::string key = upper(name);
    for (std::size_t i = 0; i < outNames_.size() && i < row_.size(); ++i)
        if (outNames_[i] == key)
            return row_[i];
    throw Error("Field " + name + " not found");
}

// -------------------------------------------------------------- StoredProc

StoredProc::StoredProc(Database& db, Transaction& tr, std::string procedureName)
    : db_(db), tr_(tr), name_(upper(std::move(procedureName))), query_(db, tr) {}

void StoredProc::setParam(const std::string& name, Value value) { values_[upper(name)] = std::move(value); }

void StoredProc::prepare() {
    if (!query_.sql().empty())
        return; // the input list of the procedure does not change while we run
    Query lookup(db_, tr_);
    lookup.setSql("select RDB$PARAMETER_NAME from RDB$PROCEDURE_PARAMETERS "
                  "where RDB$PROCEDURE_NAME = ? and RDB$PARAMETER_TYPE = 0 order by RDB$PARAMETER_NUMBER");
    lookup.setParams({Value(name_)});
    lookup.open();
    inputs_.clear();
    while (!lookup.eof()) {
        std::string n = lookup.field(0).asString();
        while (!n.empty() && n.back() == ' ')
            n.pop_back();
        inputs_.push_back(upper(n));
        lookup.next();
    }
    lookup.close();
    std::string sql = "EXECUTE PROCEDURE " + name_;
    if (!inputs_.empty()) {
        sql += " (";
        for (std::size_t i = 0; i < inputs_.size(); ++i)
            sql += (i ? ", :" : ":") + inputs_[i];
        sql += ")";
    }
    query_.setSql(sql);
}

void StoredProc::execProc() {
    prepare();
    for (const auto& in : inputs_) {
        auto it = values_.find(in);
        query_.setParam(in, it == values_.end() ? Value() : it->second);
    }
    query_.open();
}

} // namespace fbkit
