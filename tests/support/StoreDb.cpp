/*
 * Test helpers that drive external tools through a shell. isql-fb and the server script run via
 * popen, with their output captured and paths single-quoted. Store databases are copied from a
 * template that is built once per process from the schema script. TempDir gives each object a
 * unique folder under the system temp directory. LoopbackServer addresses its server by that
 * folder for start, stop, kill, pause and resume.
 */
#include "StoreDb.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <netinet/in.h>
#include <random>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace zt::test {

namespace {

// Stderr is merged into the captured text, so a failure message carries isql's or the script's own
// complaint; any nonzero pclose status throws.
std::string run(const std::string& command) {
    std::string output;
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (!pipe) throw std::runtime_error("cannot run: " + command);
    std::array<char, 4096> buf;
    size_t n;
    while ((n = fread(buf.data(), 1, buf.size(), pipe)) > 0)
        output.append(buf.data(), n);
    const int rc = pclose(pipe);
    if (rc != 0) throw std::runtime_error("command failed (" + command + "):\n" + output);
    return output;
}

// Each quote becomes '\'' (close, escaped quote, reopen), so it's turns into 'it'\''s' and the
// shell sees one word whatever the path holds.
std::string quoteShell(const std::string& s) {
    std::string out = "'";
    for (char c : s) {
        if (c == '\'')
            out += "'\\''";
        else
            out += c;
    }
    return out + "'";
}

// Process id plus a random number below one billion, so concurrent test processes and repeated
// calls in one process get distinct names; the generator is seeded once.
std::string uniqueName() {
    static std::mt19937_64 rng(std::random_device{}());
    return std::to_string(getpid()) + "-" + std::to_string(rng() % 1000000000);
}

} // namespace

// Binding port 0 lets the system choose; the socket is closed before returning, so the port is
// only free until someone else binds it.
int freeLoopbackPort() {
    const int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = 0;
    bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    socklen_t len = sizeof addr;
    getsockname(s, reinterpret_cast<sockaddr*>(&addr), &len);
    const int port = ntohs(addr.sin_port);
    close(s);
    return port;
}

TempDir::TempDir() {
    path_ = (fs::temp_directory_path() / ("zt-" + uniqueName())).string();
    fs::create_directories(path_);
}

TempDir::~TempDir() {
    std::error_code ec;
    fs::remove_all(path_, ec);
}

// -bail makes isql stop at the first failing statement; the temporary script is removed whether
// isql succeeds or throws.
void runIsqlText(const std::string& database, const std::string& sql) {
    const std::string script = (fs::temp_directory_path() / ("zt-" + uniqueName() + ".sql")).string();
    {
        std::ofstream out(script, std::ios::binary);
        out << sql;
    }
    try {
        run("isql-fb -q -bail -ch UTF8 -user SYSDBA -i " + quoteShell(script) +
            (database.empty() ? std::string() : " " + quoteShell(database)));
    } catch (...) {
        fs::remove(script);
        throw;
    }
    fs::remove(script);
}

// Unlike runIsqlText there is no -bail and the database is always passed.
std::string isqlQuery(const std::string& database, const std::string& sql) {
    const std::string script = (fs::temp_directory_path() / ("zt-" + uniqueName() + ".sql")).string();
    {
        std::ofstream out(script, std::ios::binary);
        out << sql;
    }
    std::string result;
    try {
        result =
            run("isql-fb -q -ch UTF8 -user SYSDBA -i " + quoteShell(script) + " " + quoteShell(database));
    } catch (...) {
        fs::remove(script);
        throw;
    }
    fs::remove(script);
    return result;
}

std::string createStoreDb(const std::string& path, const std::string& extraSql) {
    static std::string templatePath;
    // The template is rebuilt when none exists yet or its file has vanished from the temp folder.
    if (templatePath.empty() || !fs::exists(templatePath)) {
        const std::string tpl =
            (fs::temp_directory_path() / ("zt-template-" + uniqueName() + ".fdb")).string();
        // No database argument: the script creates the template itself, then pulls in the schema
        // with INPUT.
        runIsqlText({}, "CREATE DATABASE '" + tpl +
                            "' USER 'SYSDBA' PAGE_SIZE 8192 DEFAULT CHARACTER SET WIN1251;\n"
                            "INPUT '" ZT_SCHEMA_SQL "';\n");
        templatePath = tpl;
        // Constructed on the first build only; at process exit it removes whatever templatePath
        // then names.
        static struct Cleanup {
            ~Cleanup() {
                std::error_code ec;
                fs::remove(templatePath, ec);
            }
        } cleanup;
    }
    fs::copy_file(templatePath, path, fs::copy_options::overwrite_existing);
    // COMMIT is appended so the extra statements persist once isql exits.
    if (!extraSql.empty()) runIsqlText(path, extraSql + "\nCOMMIT;\n");
    return path;
}

LoopbackServer::LoopbackServer(const std::string& password) {
    port_ = freeLoopbackPort();
    run(std::string("bash ") + ZT_FBSERVER_SH + " start " + quoteShell(dir_.path()) + " " +
        std::to_string(port_) + " " + quoteShell(password));
}

// Errors are swallowed because a destructor must not throw.
LoopbackServer::~LoopbackServer() {
    try {
        run(std::string("bash ") + ZT_FBSERVER_SH + " stop " + quoteShell(dir_.path()));
    } catch (...) {
    }
}

void LoopbackServer::kill() {
    run(std::string("bash ") + ZT_FBSERVER_SH + " kill " + quoteShell(dir_.path()));
}

void LoopbackServer::pause() {
    // The server's pid is read from server.pid in its folder; SIGSTOP freezes it without closing
    // its sockets.
    run("kill -STOP $(cat " + quoteShell(dir_.file("server.pid")) + ")");
}

void LoopbackServer::resume() {
    run("kill -CONT $(cat " + quoteShell(dir_.file("server.pid")) + ")");
}

std::string LoopbackServer::connectionString(const std::string& dbPath) const {
    return "127.0.0.1/" + std::to_string(port_) + ":" + dbPath;
}

std::string LoopbackServer::createStoreDb(const std::string& name, const std::string& extraSql) {
    const std::string path = dir_.file(name);
    zt::test::createStoreDb(path, extraSql);
    // Only when running as root, the file is handed to the firebird user so the server process can
    // open it.
    if (getuid() == 0) run("chown firebird:firebird " + quoteShell(path));
    return path;
}

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

} // namespace zt::test
