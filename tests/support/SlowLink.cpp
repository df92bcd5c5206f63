#include "SlowLink.h"

#include <QByteArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <stdexcept>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <vector>

extern char** environ;

namespace zt::test {

namespace {

bool readCounts(const std::string& file, SlowLink::Counts& out) {
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(readFile(file)));
    if (!doc.isObject()) return false;
    const QJsonObject o = doc.object();
    if (!o.contains("round_trips")) return false;
    out.connections = o.value("connections").toInteger();
    out.roundTrips = o.value("round_trips").toInteger();
    out.bytesUp = o.value("bytes_up").toInteger();
    out.bytesDown = o.value("bytes_down").toInteger();
    return true;
}

} // namespace

SlowLink::SlowLink(int targetPort, int oneWayMs) {
    const std::string countFile = dir_.file("counts.json");
    const std::string logFile = dir_.file("slowlink.log");
    // The free port is found by binding and letting go, so another process may
    // take it before the proxy binds it: then the proxy exits and another port
    // is tried.
    for (int attempt = 0; attempt < 5; ++attempt) {
        port_ = freeLoopbackPort();
        std::vector<std::string> args = {ZT_PYTHON3,
                                         ZT_SLOWLINK_PY,
                                         std::to_string(port_),
                                         std::to_string(targetPort),
                                         std::to_string(oneWayMs),
                                         countFile};
        std::vector<char*> argv;
        for (auto& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        // Its output (a traceback when it is stopped with a connection open)
        // goes to a log beside the counts, shown when it does not start.
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, logFile.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        const int spawned = posix_spawn(&pid_, ZT_PYTHON3, &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        if (spawned != 0) throw std::runtime_error(std::string("cannot start ") + ZT_PYTHON3);
        // The proxy writes its count file once it listens.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < deadline) {
            Counts c;
            if (readCounts(countFile, c)) return;
            int status = 0;
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
            pid_ = -1;
            throw std::runtime_error("slowlink.py did not start listening on port " + std::to_string(port_) +
                                     ":\n" + readFile(logFile));
        }
    }
    throw std::runtime_error("slowlink.py could not listen on a free port:\n" + readFile(logFile));
}

SlowLink::~SlowLink() {
    if (pid_ > 0) {
        ::kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
    }
}

std::string SlowLink::connectionString(const std::string& dbPath) const {
    return "127.0.0.1/" + std::to_string(port_) + ":" + dbPath;
}

SlowLink::Counts SlowLink::counts() const {
    // The proxy rewrites the file in place, so a read may catch it half written.
    Counts c;
    for (int attempt = 0; attempt < 100; ++attempt) {
        if (readCounts(dir_.file("counts.json"), c)) return c;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    throw std::runtime_error("cannot read the proxy's counts");
}

} // namespace zt::test
