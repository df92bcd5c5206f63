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
#include <map>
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

private:
    friend class Transaction;
    friend class Query;
    std::string name_;
    std::vector<std::string> params_;
    std::string charset_ = "NONE";
    Firebird::IAttachment* att_ = nullptr;
    std::vector<Transaction*> transactions_;
};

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

    void setParams(std::vector<Value> values);
    void setParam(std::size_t index, Value value);
    void setParam(const std::string& name, Value value);

    // Prepares the statement (connecting and starting the transaction when
    // they are not) without running it; open() prepares by itself. The text
    // is prepared once: a later open() with the same text reuses it.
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
    void releaseStatement();
    void fetch();
    std::vector<std::uint8_t> buildInput(Firebird::IMessageMetadata** meta);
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
    std::vector<std::uint8_t> outBuf_;
    std::vector<std::string> outNames_;
    std::vector<Field> row_;
    bool singleRow_ = false;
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
