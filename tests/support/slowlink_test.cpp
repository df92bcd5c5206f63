// The delaying proxy of the test support in front of a loopback server: a
// connection through it works, its turns of the conversation are counted, and
// an answer comes back no sooner than the delay there and back.

#include "SlowLink.h"
#include "StoreDb.h"

#include "fbkit/Database.h"

#include <gtest/gtest.h>

#include <chrono>

using namespace fbkit;

TEST(SlowLink, CountsTheRoundTripsOfAConnectionAndDelaysThem) {
    zt::test::LoopbackServer server("pw");
    const std::string path =
        server.createStoreDb("slow.fdb", "INSERT INTO TUNITS (FID, FUNITNAME) VALUES (7, 'кг');");
    const int oneWayMs = 20;
    zt::test::SlowLink link(server.port(), oneWayMs);
    EXPECT_EQ(link.counts().connections, 0);
    EXPECT_EQ(link.roundTrips(), 0);

    Database db;
    db.setDatabaseName(link.connectionString(path));
    db.addParam("user_name=SYSDBA");
    db.addParam("password=pw");
    db.addParam("lc_ctype=WIN1251");
    db.open();
    const zt::test::SlowLink::Counts opened = link.counts();
    EXPECT_EQ(opened.connections, 1);
    EXPECT_GT(opened.roundTrips, 0);
    EXPECT_GT(opened.bytesUp, 0);
    EXPECT_GT(opened.bytesDown, 0);

    const auto start = std::chrono::steady_clock::now();
    {
        Transaction tr(db);
        Query q(db, tr);
        q.setSql("select FUNITNAME from TUNITS where FID = ?");
        q.setParams({7});
        q.open();
        EXPECT_EQ(q.field(0).asString(), "кг");
        tr.commit();
    }
    const auto elapsed = std::chrono::steady_clock::now() - start;
    const long turns = link.roundTrips() - opened.roundTrips;
    EXPECT_GT(turns, 0);
    // The answer to a query cannot be back sooner than the delay there and
    // back. (No finer bound per turn: the client sends some packets without
    // waiting for their answers, and such a packet may count as a turn.)
    EXPECT_GE(elapsed, std::chrono::milliseconds(2 * oneWayMs))
        << turns << " round trips in "
        << std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count() << " ms";
    db.close();
}
