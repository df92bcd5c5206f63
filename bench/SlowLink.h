/*
 * Runs a Python delaying proxy as a child process for as long as a `SlowLink` object lives.
 * `freePort` picks a loopback port for the proxy, the constructor spawns `python3` with that port,
 * the target port, the one-way delay and a count file, and waits until the file shows a count.
 * `roundTrips` reads that JSON-like file on demand, and the destructor sends SIGTERM and reaps the
 * child.
 */
#pragma once

// The delaying proxy (slowlink.py) for the benchmarks: started on
// construction, stopped on destruction; reads the proxy's round-trip count.

#include <arpa/inet.h>
#include <chrono>
#include <csignal>
#include <fstream>
#include <netinet/in.h>
#include <spawn.h>
#include <stdexcept>
#include <string>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

// Binding to port 0 lets the kernel choose a free loopback port; getsockname reads it back, and
// the socket is closed before the proxy binds the port itself.
inline int freePort() {
    const int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    socklen_t len = sizeof addr;
    getsockname(s, reinterpret_cast<sockaddr*>(&addr), &len);
    close(s);
    return ntohs(addr.sin_port);
}

// The proxy, started on construction and stopped (SIGTERM) on destruction.
class SlowLink {
public:
    SlowLink(int targetPort, int oneWayMs, const std::string& countFile) : countFile_(countFile) {
        port_ = freePort();
        // The script path comes from the ZT_SLOWLINK_PY macro, so it is fixed at build time.
        const std::string script = ZT_SLOWLINK_PY;
        const std::string listen = std::to_string(port_), target = std::to_string(targetPort),
                          delay = std::to_string(oneWayMs);
        const char* argv[] = {"python3", script.c_str(), listen.c_str(), target.c_str(), delay.c_str(),
                              countFile.c_str(), nullptr};
        if (posix_spawnp(&pid_, "python3", nullptr, nullptr, const_cast<char**>(argv), environ) != 0)
            throw std::runtime_error("cannot start slowlink.py");
        // Waits up to 100 × 50 ms = 5 s for the proxy's first count, and otherwise goes on without
        // one.
        for (int i = 0; i < 100 && roundTrips() < 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ~SlowLink() {
        // SIGTERM followed by waitpid stops the proxy and reaps it, so no zombie is left behind.
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
    }
    int port() const { return port_; }
    // The proxy's count so far (-1 before it has written one).
    long roundTrips() const {
        // Up to 20 reads 5 ms apart cover a file that is missing or not yet written.
        for (int attempt = 0; attempt < 20; ++attempt) {
            std::ifstream in(countFile_);
            std::string text((std::istreambuf_iterator<char>(in)), {});
            const auto at = text.find("\"round_trips\":");
            if (at != std::string::npos)
                return std::stol(text.substr(at + 14));
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return -1;
    }

private:
    std::string countFile_;
    pid_t pid_ = 0;
    int port_ = 0;
};
