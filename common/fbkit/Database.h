#pragma once

// A thin RAII layer over Firebird's OO API with the behaviour the store tools
// rely on: a connection with several transactions, queries that start their
// transaction (and connect) when opened, the "rows fetched so far" record
// count, and stored-procedure calls with named parameters.
//
// Texts cross this layer as UTF-8 whatever the connection character set: the
// layer describes every text parameter and result column to the server as
// UTF8, so the server transliterates to and from the columns' own character
// set and refuses a character that a column cannot hold.

#include "fbkit/Error.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace Firebird {
class IAttachment;
class ITransaction;
class IStatement;
class IResultSet;
class IMessageMetadata;
} // namespace Firebird

namespace fbkit {

class Transaction;
class Query;

// A parameter value: null, a whole number or a text (UTF-8).
struct Value {
    std::variant<std::monostate, std::int64_t, std::string> v;
    Value() = default;
    Value(std::nullptr_t) {}
    Value(int i) : v(std::int64_t(i)) {}
    Value(std::int64_t i) : v(i) {}
    Value(std::string s) : v(std::move(s)) {}
    Value(const char* s) : v(std::string(s)) {}
    bool isNull() const { return v.index() == 0; }
};

class Database {
public:
    Database() = default;
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    void setDatabaseName(const std::string& name) { name_ = name; }
    const std::string& databaseName() const { return name_; }

    // Connection parameters as "name=value" lines: user_name, password,
    // lc_ctype (the connection character set). Other lines are ignored.
    void clearParams() { params_.clear(); }
    void addParam(const std::string& line) { params_.push_back(line); }
    const std::vector<std::string>& params() const { return params_; }

    // Attaches. Throws Error("Database name is missing") for an empty name and
    // the server's error otherwise; on failure the connection stays closed.
    void open();
    // Commits every active transaction, closes the queries and detaches.
    // Closing a closed connection does nothing.
    void close();
    bool connected() const { return att_ != nullptr; }
    // Whether the server still answers on this connection. After a lost
    // connection the client library ends transactions on its own side without
    // a word from the server; only an answering connection confirms them.
    bool ping();

    // The connection character set in force ("NONE" when none was named).
    const std::string& charset() const { return charset_; }

    Firebird::IAttachment* attachment() const { return att_; }

    // Keeps the caller in control while the server is slow to answer. With a
    // handler set, every call that may wait on the server (attach, start,
    // prepare, execute, fetch, commit, rollback, a procedure call, detach)
    // runs on a worker thread of this connection while the calling thread
    // waits for it and calls the handler about every 100 ms with the time the
    // call has taken so far. The handler runs on the calling thread; it may
    // read a flag that a signal handler sets, or process window events.
    //
    // The handler returning false asks the server to cancel the call (the
    // call then ends with the server's "operation was cancelled", code
    // kIscCancelled, and the connection stays usable). If the call has not
    // returned within cancelGraceMs() after that, the layer gives the
    // connection up: it cuts the link without waiting on the server, drops
    // every statement and transaction of the connection, and the call raises
    // ConnectionGivenUp (code kConnectionGivenUp): what the server made of the
    // call is not known. The handler is still called while the cancel is
    // awaited (its answer no longer counts). A refused attach is given up at
    // once: there is nothing on the server to cancel.
    //
    // Once given up, every call raises ConnectionGivenUp until close(), after
    // which open() connects anew. An empty handler restores the plain
    // behaviour: calls run on the calling thread and wait as long as the
    // client library does. Set or clear it between calls only.
    using WaitHandler = std::function<bool(int elapsedMs)>;
    void setWaitHandler(WaitHandler handler) { waitHandler_ = std::move(handler); }
    bool hasWaitHandler() const { return static_cast<bool>(waitHandler_); }
    // How long a cancelled call may still take before the connection is
    // given up (5000 ms unless changed).
    void setCancelGraceMs(int ms) { cancelGraceMs_ = ms; }
    int cancelGraceMs() const { return cancelGraceMs_; }
    bool givenUp() const { return givenUp_; }
    // The server's number of the connection (MON$ATTACHMENT_ID), learnt at
    // open() when a wait handler is set (one more round trip), else 0. Kept
    // after a give-up, for probeRow.
    std::int64_t attachmentId() const { return attachmentId_; }
    // Asks the server for that number when the connection was opened without
    // a handler (one round trip; nothing when it is known or not connected).
    void learnAttachmentId();

    // The longest wait for a server to accept a connection, in seconds (the
    // connection parameter isc_dpb_connect_timeout); 0, the default, leaves
    // the client library's own.
    void setConnectTimeout(int seconds) { connectTimeout_ = seconds; }
    int connectTimeout() const { return connectTimeout_; }

private:
    friend class Transaction;
    friend class Query;
    struct Worker;
    // Runs a call that may wait on the server: on this thread without a
    // handler, on the worker with one (see setWaitHandler). The job must hold
    // by value whatever it writes after the server answers: after a give-up
    // the worker may still be inside the call when the caller has moved on.
    void call(std::function<void()> job);
    // Calls sent ahead: post() queues the job on the worker and returns at
    // once with its ticket; awaitTicket() waits for it (the wait handler as
    // in call) and raises its error. Jobs run one after another in the order
    // they were sent; a call() made meanwhile runs after them. A ticket that
    // nobody waits for is simply let go: its job still runs in its turn.
    struct Ticket;
    std::shared_ptr<Ticket> post(std::function<void()> job);
    void awaitTicket(const std::shared_ptr<Ticket>& ticket);
    void checkUsable() const;
    [[noreturn]] void giveUp();
    void dropAll(bool release);
    std::string name_;
    std::vector<std::string> params_;
    std::string charset_ = "NONE";
    Firebird::IAttachment* att_ = nullptr;
    std::vector<Transaction*> transactions_;
    WaitHandler waitHandler_;
    int cancelGraceMs_ = 5000;
    int connectTimeout_ = 0;
    bool givenUp_ = false;
    std::int64_t attachmentId_ = 0;
    std::shared_ptr<Worker> worker_;
};

// Asks a new connection (with the name and parameters of `like`) whether a
// select returns a row, giving up after about timeoutMs in all (connecting
// included; the server is given 1 s more to cancel). For a row whose insert
// or commit was sent on a connection that was then given up: when `like`
// knows its attachment id, a missing row counts only once the server has
// ended that connection (it may still hold the commit, unread, in its
// buffers), and the probe looks again every 100 ms until then. True or false
// as the server answered; nothing when it could not tell in time (not
// reachable, no answer, the old connection still there, an error), with the
// reason in *why when given.
std::optional<bool> probeRow(const Database& like, const std::string& sql, std::vector<Value> params,
                             int timeoutMs, std::string* why = nullptr);

class Transaction {
public:
    explicit Transaction(Database& db);
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    // How start() begins the transaction. ConcurrencyReadWrite, the default,
    // is what the server makes of an empty parameter block: a snapshot,
    // read-write, waiting on lock conflicts. ReadOnlyReadCommitted suits a
    // short step that only reads: it sees what is committed when each
    // statement runs, may not change data, and the server records neither its
    // start nor its end on disk.
    enum class Kind { ConcurrencyReadWrite, ReadOnlyReadCommitted };
    // Takes effect at the next start; an active transaction keeps its kind.
    void setKind(Kind kind) { kind_ = kind; }
    Kind kind() const { return kind_; }
    // The kind the active transaction was started with.
    Kind startedKind() const { return startedKind_; }

    bool active() const { return tra_ != nullptr; }
    // Starts a transaction of the kind set (see Kind). Starting an active
    // transaction is an error.
    void start();
    // Commit and rollback close every query open on the transaction first;
    // ending an inactive transaction raises "Transaction is not active".
    void commit();
    void rollback();
    // Commits the work done so far, as durably as commit(), and keeps the
    // transaction open with its queries' prepared statements: what the next
    // statement needs is already there, so no start is sent. Open cursors are
    // closed first, as by commit().
    void commitRetaining();
    // Rolls back an active transaction; does nothing to an inactive one.
    void setInactive();

    Database& database() const { return db_; }
    Firebird::ITransaction* handle() const { return tra_; }

private:
    friend class Database;
    friend class Query;
    void end(bool commit);
    void drop(bool release);
    Database& db_;
    Firebird::ITransaction* tra_ = nullptr;
    Kind kind_ = Kind::ConcurrencyReadWrite;
    Kind startedKind_ = Kind::ConcurrencyReadWrite;
    std::vector<Query*> queries_;
};

// A field of the current row, as text (UTF-8) with its null flag.
struct Field {
    std::optional<std::string> value;
    bool isNull() const { return !value; }
    std::string asString() const { return value.value_or(std::string()); }
    // The value as a whole number; raises an error when it is not one
    // (null reads as 0, as the tools' component library does).
    std::int64_t asInt64() const;
    int asInteger() const { return static_cast<int>(asInt64()); }
};

class Query {
public:
    Query(Database& db, Transaction& tr);
    ~Query();
    Query(const Query&) = delete;
    Query& operator=(const Query&) = delete;

    // Replaces the statement text; closes the query. Parameters are written
    // as "?" (by position) or ":name" (by name, every occurrence).
    void setSql(const std::string& text);
    const std::string& sql() const { return sql_; }

    // Whether ":name" in the text marks a parameter (true, the default). Off,
    // the text goes to the server as it stands and only "?" marks parameters:
    // for EXECUTE BLOCK and procedure bodies, whose ":variable" references
    // belong to the server.
    void setParamCheck(bool on) {
        close();
        paramCheck_ = on;
    }
    bool paramCheck() const { return paramCheck_; }

    void setParams(std::vector<Value> values);
    void setParam(std::size_t index, Value value);
    void setParam(const std::string& name, Value value);

    // Prepares the statement (connecting and starting the transaction when
    // they are not) without running it; open() prepares by itself. A text is
    // prepared once: the query keeps the statements of its last few texts, so
    // that going back to an earlier text prepares nothing.
    void prepare();

    // Says that a select returns at most one row, so that open() fetches it
    // in the same round trip as the execution (no cursor is left open on the
    // server). Reading is unchanged: eof() tells whether there was a row and
    // next() ends the result. A select that returns more than one row raises
    // the server's "multiple rows in singleton select". Off by default.
    void setSingleRow(bool on) {
        close();
        singleRow_ = on;
    }
    bool singleRow() const { return singleRow_; }

    // Runs the statement. A select is left open on its first row; any other
    // statement is executed and leaves no rows. Connects and starts the
    // transaction when they are not; does nothing when already open.
    void open();
    bool isOpen() const { return open_; }
    void close();

    // Runs a select and reads all its rows in one call (one wait on the
    // server when a wait handler is set: the opening, every fetch and the
    // cursor's close happen together); the query is left closed. Meant for a
    // result of a few hundred rows at most, which are all held at once.
    std::vector<std::vector<Field>> openAll();
    // openAll() in two halves: startAll() sends the statement with its
    // parameters and returns without waiting for the server; takeAll() waits
    // for the rows. In between the caller may go on with work of its own,
    // and other queries may start theirs: the server runs them in the order
    // they were started, and any other call of the connection after them.
    // The query itself is not used until takeAll(); closing it lets go of
    // rows not taken.
    void startAll();
    std::vector<std::vector<Field>> takeAll();

    // Rows fetched so far: 0 for an empty result, at least 1 otherwise.
    int recordCount() const { return fetched_; }
    bool eof() const { return eof_; }
    void next();

    int fieldCount() const { return static_cast<int>(row_.size()); }
    const Field& field(int index) const;
    // Output values of an executed procedure or of the current row, by name.
    const Field& fieldByName(const std::string& name) const;

private:
    friend class Database;
    friend class Transaction;
    void releaseStatement();
    void drop(bool release);
    void fetch();
    std::vector<std::uint8_t> buildInput(Firebird::IMessageMetadata** meta);
    void dropPending() noexcept;
    void readRow();

    Database& db_;
    Transaction& tr_;
    std::string sql_;
    std::string preparedSql_;        // the text sent to the server ('?' for ':name')
    std::vector<std::string> names_; // name of each '?' ("" for positional ones)
    std::vector<Value> params_;
    std::map<std::string, Value> named_;

    Firebird::IStatement* stmt_ = nullptr;
    Firebird::IAttachment* stmtAtt_ = nullptr;
    Firebird::IMessageMetadata* outMeta_ = nullptr;
    Firebird::IResultSet* cursor_ = nullptr;
    // Statements this query prepared for earlier texts, most recent first:
    // a query that alternates between a few texts prepares each once.
    struct Prepared {
        std::string text;
        std::vector<std::string> names;
        unsigned inCount = 0;
        Firebird::IStatement* stmt = nullptr;
        Firebird::IMessageMetadata* outMeta = nullptr;
        std::vector<std::string> outNames;
        std::shared_ptr<std::vector<std::uint8_t>> outBuf;
    };
    std::vector<Prepared> kept_;
    static constexpr std::size_t kKeptStatements = 8;
    void keepCurrent();
    void freeStatement(Firebird::IStatement* stmt, Firebird::IMessageMetadata* outMeta);
    // Ends a statement or a cursor on the server (`end`: its free or close)
    // unless the connection was given up.
    template <class Handle, class End> void endOnServer(Handle* handle, End end);
    // Shared with a call on the worker thread, which may outlive a give-up.
    std::shared_ptr<std::vector<std::uint8_t>> outBuf_ = std::make_shared<std::vector<std::uint8_t>>();
    std::vector<std::string> outNames_;
    // The parameters the prepared statement takes (learnt at its prepare,
    // so that a message is built without asking the client library).
    unsigned inCount_ = 0;
    // The raw rows of a startAll() not yet taken, and its ticket.
    std::shared_ptr<std::vector<std::vector<std::uint8_t>>> pending_;
    std::shared_ptr<Database::Ticket> pendingTicket_;
    std::vector<Field> row_;
    bool singleRow_ = false;
    bool paramCheck_ = true;
    bool open_ = false;
    bool eof_ = true;
    int fetched_ = 0;
};

// A call of a stored procedure that returns one row of output parameters.
class StoredProc {
public:
    StoredProc(Database& db, Transaction& tr, std::string procedureName);

    void setParam(const std::string& name, Value value);
    // Looks up the procedure's input parameters and prepares the call.
    void prepare();
    // Executes the procedure (starting the transaction when it is not active).
    void execProc();
    const Field& output(const std::string& name) const { return query_.fieldByName(name); }

private:
    Database& db_;
    Transaction& tr_;
    std::string name_;
    std::vector<std::string> inputs_;
    std::map<std::string, Value> values_;
    Query query_;
};

} // namespace fbkit
