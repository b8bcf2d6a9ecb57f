/*
 * Feeds hand-written route tables to the parser and checks which of them count as a usable
 * connection, then checks that switching Http offline makes the reachability query answer false.
 */
#include "platform/net/Reachability.h"

#include "platform/net/Http.h"

#include <gtest/gtest.h>

namespace {
// Columns are split by tabs, so the rows in the cases below follow this order; Flags is the fourth
// field.
constexpr const char* kHeader = "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT\n";

// A route table: the header line, then the given rows.
std::string Table(const char* rows) {
    std::string t = kHeader;
    t.append(rows);
    return t;
}
}

TEST(Reachability, RouteTableNeedsARouteThatIsUpOffLoopback) {
    struct Case {
        const char* name;
        std::string table;
        bool reachable;
    };
    // Flags are read as hex: 0003 and 0001 carry the lowest bit and count, 0002 does not. A row
    // may stop after the mask and lack its line feed, but one that ends before the flags gives no
    // route.
    const Case cases[] = {
        {"default route up",
         Table("eth0\t00000000\t0101A8C0\t0003\t0\t0\t100\t00000000\t0\t0\t0\n"), true},
        {"link route only",
         Table("wlan0\t0001A8C0\t00000000\t0001\t0\t0\t600\t00FFFFFF\t0\t0\t0\n"), true},
        {"route down", Table("eth0\t00000000\t0101A8C0\t0002\t0\t0\t100\t00000000\t0\t0\t0\n"), false},
        {"loopback only", Table("lo\t0000007F\t00000000\t0001\t0\t0\t0\t000000FF\t0\t0\t0\n"), false},
        {"header only", kHeader, false},
        {"empty", "", false},
        {"no trailing line feed", Table("eth0\t00000000\t0101A8C0\t0003\t0\t0\t100\t00000000"), true},
        {"flags not hex", Table("eth0\t00000000\t0101A8C0\tzz\t0\t0\t100\t00000000\n"), false},
        {"short line", Table("eth0\t00000000\n"), false},
        {"a route line in place of the header is not read as a route",
         "eth0\t00000000\t0101A8C0\t0003\t0\t0\t100\t00000000\t0\t0\t0\n", false},
        {"up route after a loopback one",
         Table("lo\t0000007F\t00000000\t0001\t0\t0\t0\t000000FF\t0\t0\t0\n"
             "eth1\t0000000A\t00000000\t0001\t0\t0\t0\t000000FF\t0\t0\t0\n"),
         true},
    };
    for (const Case& c : cases) EXPECT_EQ(zb::RouteTableHasUsableRoute(c.table), c.reachable) << c.name;
}

TEST(Reachability, OfflineIsNeverReachable) {
    // The switch is shared by the whole process, so the answer is kept in a variable and the
    // switch put back before the check.
    zb::Http::SetOffline(true);
    const bool reachable = zb::NetworkReachable();
    zb::Http::SetOffline(false);
    EXPECT_FALSE(reachable);
}
