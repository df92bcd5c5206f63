#pragma once

// Test support: a delaying proxy in front of a loopback server, so that a test
// or a benchmark sees what a store server one network hop away costs, counted
// in round trips.

#include "StoreDb.h"

#include <string>
#include <sys/types.h>

namespace zt::test {

// slowlink.py on a free port of 127.0.0.1, passing every chunk on to
// 127.0.0.1:targetPort (and back) after oneWayMs milliseconds in each
// direction; started on construction, stopped on destruction. It counts the
// turns of each conversation: a round trip each time the client sends after
// having received something (the opening request counts as one).
class SlowLink {
public:
    SlowLink(int targetPort, int oneWayMs);
    ~SlowLink();
    SlowLink(const SlowLink&) = delete;
    SlowLink& operator=(const SlowLink&) = delete;

    int port() const { return port_; }
    // "127.0.0.1/port:path", the form the client understands.
    std::string connectionString(const std::string& dbPath) const;

    struct Counts {
        long connections = 0;
        long roundTrips = 0;
        long bytesUp = 0;   // client to server
        long bytesDown = 0; // server to client
    };
    // The totals since the proxy started (read from its count file).
    Counts counts() const;
    long roundTrips() const { return counts().roundTrips; }

private:
    TempDir dir_;
    int port_ = 0;
    pid_t pid_ = -1;
};

} // namespace zt::test
