#pragma once

// A statement run straight on the client library, for the goods writers:
//  - the text is sent as it stands, so the variables of a PSQL block keep
//    their colons (the window's queries read ":name" as a parameter of ours);
//  - a statement that gives one row is executed in one round trip (the row
//    comes back with the answer to the execute), one that gives many rows is
//    opened and read in as few fetches as the client library makes;
//  - commit and roll back keeping the transaction's context, one round trip
//    each, with no new start.
// Errors are fbkit::Error with the server's text in UTF-8 and its first code.

#include "fbkit/Database.h"

#include <string>
#include <vector>

namespace Firebird {
class IStatement;
class IAttachment;
} // namespace Firebird

namespace catloader::goods {

using Row = std::vector<fbkit::Field>;

class DirectStatement {
public:
    DirectStatement(fbkit::Database& db, std::string text);
    ~DirectStatement();
    DirectStatement(const DirectStatement&) = delete;
    DirectStatement& operator=(const DirectStatement&) = delete;

    // Runs the statement in the (active) transaction and gives its one row of
    // output (empty when the statement has no output).
    Row executeOne(fbkit::Transaction& tr, const std::vector<fbkit::Value>& params);
    // Runs a statement that gives rows and reads them all.
    std::vector<Row> fetchAll(fbkit::Transaction& tr, const std::vector<fbkit::Value>& params);

private:
    void prepare(fbkit::Transaction& tr);
    void release();
    fbkit::Database& db_;
    std::string text_;
    Firebird::IStatement* stmt_ = nullptr;
    Firebird::IAttachment* att_ = nullptr;
};

// Commits the active transaction and goes on in the same context.
void commitRetaining(fbkit::Transaction& tr);
// Rolls back the work of the active transaction and goes on in the same context.
void rollbackRetaining(fbkit::Transaction& tr);

} // namespace catloader::goods
