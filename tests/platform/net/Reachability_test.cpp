#include "platform/net/Reachability.h"

#include "platform/net/Http.h"

#include <gtest/gtest.h>

namespace {
constexpr const char* kHeader = "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT\n";
}

TEST(Reachability, RouteTableNeedsARouteThatIsUpOffLoopback) {
    struct Case {
        const char* name;
        std::string table;
        bool reachable;
    };
    const Case cases[] = {
        {"default route up",
         std::string(kHeader) + "eth0\t00000000\t0101A8C0\t0003\t0\t0\t100\t00000000\t0\t0\t0\n", true},
        {"link route only",
         std::string(kHeader) + "wlan0\t0001A8C0\t00000000\t0001\t0\t0\t600\t00FFFFFF\t0\t0\t0\n", true},
        {"route down", std::string(kHeader) + "eth0\t00000000\t0101A8C0\t0002\t0\t0\t100\t00000000\t0\t0\t0\n", false},
        {"loopback only", std::string(kHeader) + "lo\t0000007F\t00000000\t0001\t0\t0\t0\t000000FF\t0\t0\t0\n", false},
        {"header only", kHeader, false},
        {"empty", "", false},
        {"no trailing line feed", std::string(kHeader) + "eth0\t00000000\t0101A8C0\t0003\t0\t0\t100\t00000000", true},
        {"flags not hex", std::string(kHeader) + "eth0\t00000000\t0101A8C0\tzz\t0\t0\t100\t00000000\n", false},
        {"short line", std::string(kHeader) + "eth0\t00000000\n", false},
        {"a route line in place of the header is not read as a route",
         "eth0\t00000000\t0101A8C0\t0003\t0\t0\t100\t00000000\t0\t0\t0\n", false},
        {"up route after a loopback one",
         std::string(kHeader) + "lo\t0000007F\t00000000\t0001\t0\t0\t0\t000000FF\t0\t0\t0\n" +
             "eth1\t0000000A\t00000000\t0001\t0\t0\t0\t000000FF\t0\t0\t0\n",
         true},
    };
    for (const Case& c : cases) EXPECT_EQ(zb::RouteTableHasUsableRoute(c.table), c.reachable) << c.name;
}

TEST(Reachability, OfflineIsNeverReachable) {
    zb::Http::SetOffline(true);
    const bool reachable = zb::NetworkReachable();
    zb::Http::SetOffline(false);
    EXPECT_FALSE(reachable);
}
