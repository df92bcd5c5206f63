#pragma once

// Test support: store databases made from the schema script with the
// embedded engine, a private loopback server, temporary folders.

#include <string>

namespace zt::test {

// A folder that is removed with everything in it when the object goes.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

// A port of 127.0.0.1 that was free a moment ago (the system's choice).
int freeLoopbackPort();

// The whole content of a file ("" when it cannot be read).
std::string readFile(const std::string& path);

// Runs an isql-fb script file or text; throws std::runtime_error with isql's
// output when it fails. `database` may be empty when the script connects itself.
void runIsqlText(const std::string& database, const std::string& sql);

// Creates `path` as a new store database from the schema script (the first
// call builds a template that later calls copy), then runs `extraSql` on it.
std::string createStoreDb(const std::string& path, const std::string& extraSql = {});

// Runs a query with isql and returns its output (for checks by a second reader).
std::string isqlQuery(const std::string& database, const std::string& sql);

// A private Firebird server on 127.0.0.1 (started on construction, stopped on
// destruction). Database files for it go under dir().
class LoopbackServer {
public:
    explicit LoopbackServer(const std::string& password);
    ~LoopbackServer();
    int port() const { return port_; }
    const std::string& dir() const { return dir_.path(); }
    // "127.0.0.1/port:path": the form the client understands.
    std::string connectionString(const std::string& dbPath) const;
    // Makes a store database that the server may open.
    std::string createStoreDb(const std::string& name, const std::string& extraSql = {});
    // Kills the server at once, as a crash or a power cut would: its
    // connections break in the middle of whatever they were doing.
    void kill();
    // Stops the server as a frozen machine would (SIGSTOP): connections stay
    // open and nothing answers; resume() lets it go on (SIGCONT).
    void pause();
    void resume();

private:
    TempDir dir_;
    int port_ = 0;
};

} // namespace zt::test
