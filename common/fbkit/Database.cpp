#include "fbkit/Database.h"

#include "fbkit/Charset.h"
#include "fbkit/Client.h"

#include <firebird/Interface.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <chrono>
#include <clocale>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <langinfo.h>
#include <mutex>
#include <thread>
#include <utility>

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
        if (parts[i] == isc_arg_gds) codes.push_back(static_cast<long>(parts[i + 1]));
    throw Error(text, std::move(codes));
}

// The client library turns the UTF-8 file name into a path through the
// process's character type. In the plain C locale (a process that never set
// its locale, or whose locale is unset or not installed) that type is ASCII,
// and no path with other letters can pass ("Cannot transliterate character
// between character sets"): switch the character type to UTF-8 then. A locale
// with a character set of its own is left alone.
void ensureCharacterTypeHoldsUtf8() {
    if (std::strcmp(nl_langinfo(CODESET), "ANSI_X3.4-1968") == 0) std::setlocale(LC_CTYPE, "C.UTF-8");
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

bool isIdentStart(char c) {
    return std::isalpha(static_cast<unsigned char>(c)) || c == '_';
}
bool isIdentChar(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '$';
}

// The closing delimiter of an alternative string literal q'<open>...<close>'.
char closingDelimiter(char open) {
    switch (open) {
    case '(':
        return ')';
    case '{':
        return '}';
    case '[':
        return ']';
    case '<':
        return '>';
    default:
        return open;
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

// ------------------------------------------------------------- the worker

// The thread that runs a connection's calls while a wait handler is set, and
// the calls sent ahead. Jobs run one at a time, in the order they came; each
// has a ticket that says when it is done and what it raised. A worker left
// behind after a give-up finishes its job (if the call ever returns) and ends.
struct Database::Ticket {
    bool done = false;
    std::exception_ptr error;
    std::weak_ptr<Worker> worker; // the worker that runs the job
};

struct Database::Worker {
    std::mutex m;
    std::condition_variable cv;
    std::deque<std::pair<std::function<void()>, std::shared_ptr<Ticket>>> jobs;
    bool busy = false;
    bool stop = false;
    std::thread thread;

    static std::shared_ptr<Worker> start() {
        auto w = std::make_shared<Worker>();
        w->thread = std::thread([self = w] { self->loop(); });
        return w;
    }
    void loop() {
        std::unique_lock lock(m);
        for (;;) {
            cv.wait(lock, [&] { return !jobs.empty() || stop; });
            if (stop) return;
            auto [f, ticket] = std::move(jobs.front());
            jobs.pop_front();
            busy = true;
            lock.unlock();
            std::exception_ptr e;
            try {
                f();
            } catch (...) {
                e = std::current_exception();
            }
            f = nullptr; // what the job holds goes here, on the worker
            lock.lock();
            ticket->error = e;
            ticket->done = true;
            busy = false;
            cv.notify_all();
        }
    }
    std::shared_ptr<Ticket> post(const std::shared_ptr<Worker>& self, std::function<void()> f) {
        auto ticket = std::make_shared<Ticket>();
        ticket->worker = self;
        std::lock_guard lock(m);
        jobs.emplace_back(std::move(f), ticket);
        cv.notify_all();
        return ticket;
    }
    bool waitDone(const Ticket& ticket, std::chrono::milliseconds timeout) {
        std::unique_lock lock(m);
        return cv.wait_for(lock, timeout, [&] { return ticket.done; });
    }
    bool idle() {
        std::lock_guard lock(m);
        return jobs.empty() && !busy;
    }
    // Ends the thread: the jobs not begun are dropped; an idle thread is
    // joined, a busy one waited for up to `timeout` and else let go on its
    // own. False: the job it was running has not returned.
    bool finish(std::chrono::milliseconds timeout) {
        std::deque<std::pair<std::function<void()>, std::shared_ptr<Ticket>>> dropped;
        bool idle;
        {
            std::unique_lock lock(m);
            dropped.swap(jobs);
            idle = cv.wait_for(lock, timeout, [&] { return !busy; });
            stop = true;
            cv.notify_all();
        }
        if (idle)
            thread.join();
        else
            thread.detach();
        return idle;
    }
};

namespace {
const char* const kGivenUpText =
    "Сервер не отвечает: соединение разорвано, результат последней операции неизвестен";
constexpr auto kPollInterval = std::chrono::milliseconds(100);
} // namespace

void Database::checkUsable() const {
    if (givenUp_) throw ConnectionGivenUp(kGivenUpText);
}

void Database::call(std::function<void()> job) {
    checkUsable();
    const std::string cs = charset_;
    // On the calling thread, unless a wait handler is set or calls sent
    // ahead are still to run before this one.
    if (!waitHandler_ && (!worker_ || worker_->idle())) {
        guarded(cs, job);
        return;
    }
    awaitTicket(post(std::move(job)));
}

std::shared_ptr<Database::Ticket> Database::post(std::function<void()> job) {
    checkUsable();
    if (!worker_) worker_ = Worker::start();
    const std::string cs = charset_;
    return worker_->post(worker_, [job = std::move(job), cs] { guarded(cs, job); });
}

void Database::awaitTicket(const std::shared_ptr<Ticket>& ticket) {
    checkUsable();
    const auto w = worker_;
    // A ticket of a worker since ended (the connection was closed): its job
    // was dropped or is long done.
    if (!w || ticket->worker.lock() != w) throw Error("The call was dropped when the connection closed");
    const auto started = std::chrono::steady_clock::now();
    std::optional<std::chrono::steady_clock::time_point> cancelledAt;
    while (!w->waitDone(*ticket, kPollInterval)) {
        if (!waitHandler_) continue;
        const auto now = std::chrono::steady_clock::now();
        const int elapsed =
            static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(now - started).count());
        const bool goOn = waitHandler_(elapsed);
        if (!cancelledAt) {
            if (goOn) continue;
            cancelledAt = now;
            if (!att_) giveUp(); // an attach: nothing on the server to cancel
            try {
                Status st;
                att_->cancelOperation(&st, fb_cancel_raise);
            } catch (...) {
                // Nothing running to cancel, or the link is gone: the wait decides.
            }
        } else if (now - *cancelledAt >= std::chrono::milliseconds(cancelGraceMs_)) {
            giveUp();
        }
    }
    std::exception_ptr e;
    {
        std::lock_guard lock(w->m);
        e = ticket->error;
    }
    if (e) std::rethrow_exception(e);
}

void Database::giveUp() {
    // Cut the link: the client library shuts the socket, so that a call
    // waiting on it returns at once with a network error.
    if (att_) {
        try {
            Status st;
            att_->cancelOperation(&st, fb_cancel_abort);
        } catch (...) {
        }
    }
    bool returned = true;
    if (worker_) {
        returned = worker_->finish(att_ ? std::chrono::milliseconds(1000) : std::chrono::milliseconds(0));
        worker_.reset();
    }
    // A call that is still inside the client library may yet use the
    // objects: they are then left as they are, never released.
    dropAll(returned);
    givenUp_ = true;
    throw ConnectionGivenUp(kGivenUpText);
}

void Database::dropAll(bool release) {
    for (Transaction* t : transactions_)
        t->drop(release);
    if (att_ && release) att_->release(); // no detach: it would wait for the server
    att_ = nullptr;
}

// ---------------------------------------------------------------- Database

Database::~Database() {
    try {
        close();
    } catch (...) {
    }
    if (worker_) worker_->finish(std::chrono::milliseconds(0));
}

void Database::open() {
    checkUsable();
    if (att_) return;
    if (name_.empty()) throw Error("Database name is missing");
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
    const std::string cs = upper(lcCtype.empty() ? std::string("NONE") : lcCtype);
    ensureCharacterTypeHoldsUtf8();
    std::vector<unsigned char> dpbBytes;
    guarded(cs, [&] {
        Status st;
        IXpbBuilder* dpb = client.util()->getXpbBuilder(&st, IXpbBuilder::DPB, nullptr, 0);
        try {
            if (!user.empty()) dpb->insertString(&st, isc_dpb_user_name, user.c_str());
            dpb->insertString(&st, isc_dpb_password, password.c_str());
            if (!lcCtype.empty()) dpb->insertString(&st, isc_dpb_lc_ctype, lcCtype.c_str());
            if (connectTimeout_ > 0) dpb->insertInt(&st, isc_dpb_connect_timeout, connectTimeout_);
            // The name is UTF-8 whatever the connection character set.
            dpb->insertTag(&st, isc_dpb_utf8_filename);
            const unsigned char* b = dpb->getBuffer(&st);
            dpbBytes.assign(b, b + dpb->getBufferLength(&st));
        } catch (...) {
            dpb->dispose();
            throw;
        }
        dpb->dispose();
    });
    // The attachment made by a call that was given up is the worker's to
    // release: `result` outlives this function then.
    struct Result {
        std::mutex m;
        IAttachment* att = nullptr;
        std::int64_t id = 0;
        bool abandoned = false;
    };
    auto result = std::make_shared<Result>();
    charset_ = cs;
    const bool askId = static_cast<bool>(waitHandler_);
    try {
        call([result, name = name_, dpbBytes, askId] {
            Status st;
            IAttachment* a = Client::instance().provider()->attachDatabase(
                &st, name.c_str(), static_cast<unsigned>(dpbBytes.size()), dpbBytes.data());
            std::int64_t id = 0;
            if (askId) {
                // The server's number for this connection, so that a probe
                // after a give-up can tell when the server is done with it.
                const unsigned char items[] = {isc_info_attachment_id, isc_info_end};
                unsigned char buf[32] = {};
                try {
                    a->getInfo(&st, sizeof items, items, sizeof buf, buf);
                    if (buf[0] == isc_info_attachment_id) {
                        const unsigned len = buf[1] | (buf[2] << 8);
                        for (unsigned i = 0; i < len && i < 8; ++i)
                            id |= std::int64_t(buf[3 + i]) << (8 * i);
                    }
                } catch (const FbException&) {
                    id = 0;
                }
            }
            std::lock_guard lock(result->m);
            result->id = id;
            if (result->abandoned)
                a->release();
            else
                result->att = a;
        });
    } catch (const ConnectionGivenUp&) {
        std::lock_guard lock(result->m);
        result->abandoned = true;
        if (result->att) result->att->release();
        givenUp_ = false; // nothing was connected: a later open() may try again
        charset_ = "NONE";
        throw;
    } catch (...) {
        charset_ = "NONE";
        throw;
    }
    att_ = result->att;
    attachmentId_ = result->id;
}

void Database::learnAttachmentId() {
    if (!att_ || attachmentId_ != 0) return;
    auto id = std::make_shared<std::int64_t>(0);
    IAttachment* a = att_;
    call([a, id] {
        Status st;
        const unsigned char items[] = {isc_info_attachment_id, isc_info_end};
        unsigned char buf[32] = {};
        a->getInfo(&st, sizeof items, items, sizeof buf, buf);
        if (buf[0] == isc_info_attachment_id) {
            const unsigned len = buf[1] | (buf[2] << 8);
            for (unsigned i = 0; i < len && i < 8; ++i)
                *id |= std::int64_t(buf[3 + i]) << (8 * i);
        }
    });
    attachmentId_ = *id;
}

void Database::close() {
    if (givenUp_) {
        // Everything was dropped when the connection was given up.
        givenUp_ = false;
        return;
    }
    if (!att_) return;
    std::optional<Error> failure;
    for (Transaction* t : transactions_) {
        if (t->active()) {
            try {
                t->commit();
            } catch (const ConnectionGivenUp&) {
                givenUp_ = false;
                throw;
            } catch (const Error& e) {
                if (!failure) failure = e;
                try {
                    t->rollback();
                } catch (const ConnectionGivenUp&) {
                    givenUp_ = false;
                    throw;
                } catch (...) {
                }
            }
        }
        for (Query* q : t->queries_)
            q->releaseStatement();
        if (givenUp_) {
            givenUp_ = false;
            throw ConnectionGivenUp(kGivenUpText);
        }
    }
    IAttachment* a = att_;
    try {
        call([a] {
            Status st;
            a->detach(&st);
        });
    } catch (const ConnectionGivenUp&) {
        givenUp_ = false;
        att_ = nullptr;
        throw;
    } catch (...) {
        // The connection is gone (the server went away): drop our handle.
        a->release();
    }
    att_ = nullptr;
    if (failure) throw *failure;
}

bool Database::ping() {
    if (!att_ || givenUp_) return false;
    IAttachment* a = att_;
    try {
        call([a] {
            Status st;
            a->ping(&st);
        });
        return true;
    } catch (const ConnectionGivenUp&) {
        return false;
    } catch (const Error&) {
        return false;
    }
}

std::optional<bool> probeRow(const Database& like, const std::string& sql, std::vector<Value> params,
                             int timeoutMs, std::string* why) {
    const auto started = std::chrono::steady_clock::now();
    auto elapsed = [&] {
        return static_cast<int>(
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started)
                .count());
    };
    Database db;
    db.setDatabaseName(like.databaseName());
    for (const auto& line : like.params())
        db.addParam(line);
    db.setConnectTimeout(std::max(1, (timeoutMs + 999) / 1000));
    db.setCancelGraceMs(1000);
    db.setWaitHandler([&](int) { return elapsed() < timeoutMs; });
    try {
        Transaction tr(db);
        tr.setKind(Transaction::Kind::ReadOnlyReadCommitted);
        Query q(db, tr);
        for (;;) {
            // The server may not have read all that the old connection sent
            // (a commit still in its buffers): a missing row counts once the
            // server has ended that connection. Each look at the monitoring
            // tables takes a transaction of its own (they keep a snapshot).
            bool oldGone = true;
            if (like.attachmentId() != 0) {
                q.setSql("select COUNT(*) from MON$ATTACHMENTS where MON$ATTACHMENT_ID = ?");
                q.setParams({like.attachmentId()});
                q.open();
                oldGone = q.field(0).asInt64() == 0;
                q.close();
                tr.commit();
            }
            q.setSql(sql);
            q.setParams(params);
            q.open();
            const bool found = !q.eof();
            q.close();
            tr.commit();
            if (found || oldGone) {
                db.close();
                return found;
            }
            if (elapsed() >= timeoutMs) {
                if (why) *why = "the server still holds the connection that was given up";
                return std::nullopt;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    } catch (const Error& e) {
        if (why) *why = e.what();
        return std::nullopt;
    }
}

// ------------------------------------------------------------- Transaction

Transaction::Transaction(Database& db) : db_(db) {
    db_.transactions_.push_back(this);
}

Transaction::~Transaction() {
    if (tra_) {
        try {
            commit();
        } catch (...) {
            if (tra_) tra_->release();
            tra_ = nullptr;
        }
    }
    auto& list = db_.transactions_;
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
}

void Transaction::drop(bool release) {
    for (Query* q : queries_)
        q->drop(release);
    if (tra_ && release) tra_->release();
    tra_ = nullptr;
}

void Transaction::start() {
    db_.checkUsable();
    if (tra_) throw Error("Transaction is already active");
    if (!db_.att_) throw Error("Database not connected");
    // An empty block for the default kind, exactly as before; read-only
    // read-committed with record versions (a reader neither waits for nor
    // blocks a writer).
    static const unsigned char readOnlyReadCommitted[] = {
        isc_tpb_version3, isc_tpb_read, isc_tpb_read_committed, isc_tpb_rec_version, isc_tpb_wait};
    const bool readOnly = kind_ == Kind::ReadOnlyReadCommitted;
    auto started = std::make_shared<ITransaction*>(nullptr);
    IAttachment* a = db_.att_;
    db_.call([a, readOnly, started] {
        Status st;
        *started = readOnly ? a->startTransaction(&st, sizeof readOnlyReadCommitted, readOnlyReadCommitted)
                            : a->startTransaction(&st, 0, nullptr);
    });
    tra_ = *started;
    startedKind_ = kind_;
}

void Transaction::end(bool commitIt) {
    db_.checkUsable();
    if (!tra_) throw Error("Transaction is not active");
    for (Query* q : queries_)
        q->close();
    ITransaction* t = tra_;
    if (commitIt) {
        db_.call([t] {
            Status st;
            t->commit(&st);
        });
        tra_ = nullptr;
        return;
    }
    try {
        db_.call([t] {
            Status st;
            t->rollback(&st);
        });
    } catch (const ConnectionGivenUp&) {
        throw; // dropped with the connection
    } catch (...) {
        // A rollback that fails (connection lost) leaves nothing to end later.
        tra_->release();
        tra_ = nullptr;
        throw;
    }
    tra_ = nullptr;
}

void Transaction::commit() {
    end(true);
}

void Transaction::commitRetaining() {
    db_.checkUsable();
    if (!tra_) throw Error("Transaction is not active");
    for (Query* q : queries_)
        q->close();
    ITransaction* t = tra_;
    db_.call([t] {
        Status st;
        t->commitRetaining(&st);
    });
}

void Transaction::rollback() {
    end(false);
}
void Transaction::setInactive() {
    if (tra_) rollback();
}

// ------------------------------------------------------------------- Field

std::int64_t Field::asInt64() const {
    if (!value) return 0;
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
    if (r.ec == std::errc() && r.ptr == last) return i;
    double d = 0;
    auto rd = std::from_chars(first, last, d);
    if (rd.ec == std::errc() && rd.ptr == last) return static_cast<std::int64_t>(std::llround(d));
    throw Error("'" + *value + "' is not a valid integer value");
}

// ------------------------------------------------------------------- Query

Query::Query(Database& db, Transaction& tr) : db_(db), tr_(tr) {
    tr_.queries_.push_back(this);
}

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
    if (params_.size() <= index) params_.resize(index + 1);
    params_[index] = std::move(value);
}

void Query::setParam(const std::string& name, Value value) {
    close();
    named_[upper(name)] = std::move(value);
}

// A free or close that succeeds also releases the handle; when it fails the
// handle is released here and the failure dropped: a teardown goes on
// whatever the server says.
template <class Handle, class End> void Query::endOnServer(Handle* handle, End end) {
    if (db_.givenUp_) return;
    try {
        db_.call([handle, end] {
            Status st;
            try {
                end(handle, &st);
            } catch (...) {
                handle->release();
                throw;
            }
        });
    } catch (...) {
    }
}

void Query::freeStatement(IStatement* stmt, IMessageMetadata* outMeta) {
    if (outMeta) outMeta->release();
    if (!stmt) return;
    endOnServer(stmt, [](IStatement* s, ThrowStatusWrapper* st) { s->free(st); });
}

void Query::releaseStatement() {
    freeStatement(stmt_, outMeta_);
    stmt_ = nullptr;
    outMeta_ = nullptr;
    stmtAtt_ = nullptr;
    preparedSql_.clear();
    for (Prepared& k : kept_)
        freeStatement(k.stmt, k.outMeta);
    kept_.clear();
}

void Query::keepCurrent() {
    if (!stmt_) return;
    kept_.insert(kept_.begin(),
                 Prepared{preparedSql_, names_, inCount_, stmt_, outMeta_, outNames_, outBuf_});
    stmt_ = nullptr;
    outMeta_ = nullptr;
    preparedSql_.clear();
    if (kept_.size() > kKeptStatements) {
        freeStatement(kept_.back().stmt, kept_.back().outMeta);
        kept_.pop_back();
    }
}

void Query::drop(bool release) {
    dropPending();
    if (release) {
        if (cursor_) cursor_->release();
        if (stmt_) stmt_->release();
        if (outMeta_) outMeta_->release();
        for (Prepared& k : kept_) {
            k.stmt->release();
            if (k.outMeta) k.outMeta->release();
        }
    }
    kept_.clear();
    preparedSql_.clear();
    cursor_ = nullptr;
    stmt_ = nullptr;
    stmtAtt_ = nullptr;
    outMeta_ = nullptr;
    if (open_) row_.clear();
    open_ = false;
    eof_ = true;
    fetched_ = 0;
}

void Query::prepare() {
    if (!db_.connected()) db_.open();
    if (!tr_.active()) tr_.start();
    std::vector<std::string> names;
    const std::string text = paramCheck_ ? scanParams(sql_, names) : sql_;
    if (stmt_ && stmtAtt_ != db_.att_) releaseStatement(); // prepared on a connection closed since
    if (stmt_ && text == preparedSql_) return;
    keepCurrent();
    for (auto it = kept_.begin(); it != kept_.end(); ++it) {
        if (it->text == text) {
            preparedSql_ = std::move(it->text);
            names_ = std::move(it->names);
            inCount_ = it->inCount;
            stmt_ = it->stmt;
            outMeta_ = it->outMeta;
            outNames_ = std::move(it->outNames);
            outBuf_ = std::move(it->outBuf);
            kept_.erase(it);
            return;
        }
    }
    names_ = names;
    struct Prepared {
        unsigned inCount = 0;
        IStatement* stmt = nullptr;
        IMessageMetadata* outMeta = nullptr;
        std::vector<std::string> outNames;
        unsigned outLength = 0;
    };
    auto p = std::make_shared<Prepared>();
    IAttachment* a = db_.att_;
    ITransaction* t = tr_.tra_;
    db_.call([p, a, t, wire = utf8ToConnectionText(text, db_.charset_)] {
        Status st;
        IStatement* stmt =
            a->prepare(&st, t, 0, wire.c_str(), kDialect, IStatement::PREPARE_PREFETCH_METADATA);
        try {
            IMessageMetadata* im = stmt->getInputMetadata(&st);
            p->inCount = im->getCount(&st);
            im->release();
            IMessageMetadata* om = stmt->getOutputMetadata(&st);
            const unsigned n = om->getCount(&st);
            if (n == 0) {
                om->release();
                p->stmt = stmt;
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
                    length = std::min(32765u,
                                      om->getLength(&st, i) / bytesPerChar(om->getCharSet(&st, i)) * 4 + 4);
                b->setType(&st, i, SQL_VARYING + 1);
                b->setSubType(&st, i, 0);
                b->setCharSet(&st, i, kCharsetUtf8);
                b->setLength(&st, i, length);
                b->setScale(&st, i, 0);
                const char* alias = om->getAlias(&st, i);
                p->outNames.push_back(upper(alias && *alias ? alias : om->getField(&st, i)));
            }
            p->outMeta = b->getMetadata(&st);
            b->release();
            om->release();
            p->outLength = p->outMeta->getMessageLength(&st);
            p->stmt = stmt;
        } catch (...) {
            stmt->release();
            throw;
        }
    });
    stmt_ = p->stmt;
    stmtAtt_ = db_.att_;
    inCount_ = p->inCount;
    outMeta_ = p->outMeta;
    outNames_ = std::move(p->outNames);
    // A fresh buffer: a call left behind by a give-up may still hold the old one.
    outBuf_ = std::make_shared<std::vector<std::uint8_t>>(p->outLength, 0);
    preparedSql_ = text;
}

std::vector<std::uint8_t> Query::buildInput(IMessageMetadata** meta) {
    *meta = nullptr;
    std::vector<std::uint8_t> buf;
    guarded(db_.charset_, [&] {
        Status st;
        const unsigned n = inCount_;
        if (n == 0) return;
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
        IMetadataBuilder* b = Client::instance().master()->getMetadataBuilder(&st, n);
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
    if (!outMeta_) return;
    const std::vector<std::uint8_t>& buf = *outBuf_;
    guarded(db_.charset_, [&] {
        Status st;
        const unsigned n = outMeta_->getCount(&st);
        for (unsigned i = 0; i < n; ++i) {
            const std::uint8_t* field = buf.data() + outMeta_->getOffset(&st, i);
            const auto* nullFlag =
                reinterpret_cast<const short*>(buf.data() + outMeta_->getNullOffset(&st, i));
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

namespace {
// A message for a call on the worker: the buffer and its layout, kept alive
// by the call that uses them.
struct Message {
    std::vector<std::uint8_t> buf;
    IMessageMetadata* meta = nullptr;
    ~Message() {
        if (meta) meta->release();
    }
    unsigned char* data() { return buf.empty() ? nullptr : buf.data(); }
};
} // namespace

void Query::open() {
    if (open_) return;
    prepare();
    auto in = std::make_shared<Message>();
    in->buf = buildInput(&in->meta);
    row_.clear();
    fetched_ = 0;
    eof_ = true;
    IStatement* s = stmt_;
    ITransaction* t = tr_.tra_;
    IMessageMetadata* om = outMeta_;
    auto out = outBuf_;
    unsigned type = 0;
    guarded(db_.charset_, [&] {
        Status st;
        type = s->getType(&st);
    });
    const bool select = type == isc_info_sql_stmt_select || type == isc_info_sql_stmt_select_for_upd;
    if (select && !singleRow_) {
        auto cursor = std::make_shared<IResultSet*>(nullptr);
        db_.call([s, t, in, om, cursor] {
            Status st;
            *cursor = s->openCursor(&st, t, in->meta, in->data(), om, 0);
        });
        cursor_ = *cursor;
        open_ = true;
        fetch();
        return;
    }
    // A select of one row, a procedure or any other statement: the execution
    // brings the output message (the row) back in the same round trip.
    auto found = std::make_shared<bool>(true);
    db_.call([s, t, in, om, out, found] {
        Status st;
        try {
            s->execute(&st, t, in->meta, in->data(), om, om ? out->data() : nullptr);
        } catch (const FbException& e) {
            // A singleton select that finds no row.
            const intptr_t* v = e.getStatus()->getErrors();
            if (v && v[0] == isc_arg_gds && v[1] == isc_stream_eof) {
                *found = false;
                return;
            }
            throw;
        }
    });
    if (select) {
        open_ = true;
        if (*found) {
            fetched_ = 1;
            eof_ = false;
            readRow();
        }
    } else if (outMeta_) {
        readRow(); // the output parameters of an executed procedure
    }
}

std::vector<std::vector<Field>> Query::openAll() {
    startAll();
    return takeAll();
}

void Query::startAll() {
    close();
    prepare();
    auto in = std::make_shared<Message>();
    in->buf = buildInput(&in->meta);
    IStatement* s = stmt_;
    ITransaction* t = tr_.tra_;
    IMessageMetadata* om = outMeta_;
    if (!om) throw Error("openAll: the statement returns no rows");
    // The rows as the client library hands them over, turned into fields
    // afterwards on this thread.
    auto raw = std::make_shared<std::vector<std::vector<std::uint8_t>>>();
    auto out = std::make_shared<std::vector<std::uint8_t>>(outBuf_->size());
    pendingTicket_ = db_.post([s, t, in, om, out, raw] {
        Status st;
        IResultSet* c = s->openCursor(&st, t, in->meta, in->data(), om, 0);
        try {
            while (c->fetchNext(&st, out->data()) == IStatus::RESULT_OK)
                raw->push_back(*out);
            c->close(&st);
        } catch (...) {
            c->release();
            throw;
        }
    });
    pending_ = std::move(raw);
}

std::vector<std::vector<Field>> Query::takeAll() {
    db_.checkUsable();
    if (!pending_) throw Error("takeAll: no statement was started");
    const auto raw = std::exchange(pending_, nullptr);
    db_.awaitTicket(std::exchange(pendingTicket_, nullptr));
    std::vector<std::vector<Field>> rows;
    rows.reserve(raw->size());
    for (std::vector<std::uint8_t>& r : *raw) {
        outBuf_->swap(r);
        readRow();
        rows.push_back(std::move(row_));
    }
    row_.clear();
    return rows;
}

void Query::dropPending() noexcept {
    pending_ = nullptr;
    pendingTicket_ = nullptr;
}

void Query::fetch() {
    auto result = std::make_shared<int>(IStatus::RESULT_NO_DATA);
    IResultSet* c = cursor_;
    auto out = outBuf_;
    try {
        db_.call([c, out, result] {
            Status st;
            *result = c->fetchNext(&st, out->data());
        });
    } catch (const ConnectionGivenUp&) {
        throw;
    } catch (...) {
        close();
        throw;
    }
    if (*result == IStatus::RESULT_OK) {
        ++fetched_;
        eof_ = false;
        readRow();
    } else {
        eof_ = true;
    }
}

void Query::next() {
    if (!open_ || eof_) return;
    if (!cursor_) { // a single-row result ends after its row
        eof_ = true;
        return;
    }
    fetch();
}

void Query::close() {
    dropPending();
    if (cursor_) {
        IResultSet* c = cursor_;
        cursor_ = nullptr;
        endOnServer(c, [](IResultSet* r, ThrowStatusWrapper* st) { r->close(st); });
    }
    if (open_) row_.clear();
    open_ = false;
    eof_ = true;
    fetched_ = 0;
}

const Field& Query::field(int index) const {
    if (index < 0 || index >= static_cast<int>(row_.size())) throw Error("Field index out of range");
    return row_[static_cast<std::size_t>(index)];
}

const Field& Query::fieldByName(const std::string& name) const {
    const std::string key = upper(name);
    for (std::size_t i = 0; i < outNames_.size() && i < row_.size(); ++i)
        if (outNames_[i] == key) return row_[i];
    throw Error("Field " + name + " not found");
}

// -------------------------------------------------------------- StoredProc

StoredProc::StoredProc(Database& db, Transaction& tr, std::string procedureName)
    : db_(db), tr_(tr), name_(upper(std::move(procedureName))), query_(db, tr) {}

void StoredProc::setParam(const std::string& name, Value value) {
    values_[upper(name)] = std::move(value);
}

void StoredProc::prepare() {
    if (!query_.sql().empty()) return; // the input list of the procedure does not change while we run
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
