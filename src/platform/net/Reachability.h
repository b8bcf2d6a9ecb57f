#pragma once
// Whether the device can reach a network at all. This is a cheap local check of the routing table,
// not a probe of any server: true means a request is worth trying, not that it will succeed.
#include <string_view>

namespace zb {

/// True when the machine has a usable route that does not go through the loopback interface:
/// a route in /proc/net/route that is up on an interface other than "lo" (a default route or any
/// other). Where that table cannot be read or lists no such route (it holds IPv4 routes only), true
/// when an interface that is up, running and not loopback holds an IPv4 or IPv6 address.
/// Always false while Http::Offline() is set.
bool NetworkReachable();

/// The route test on the text of /proc/net/route (a header line, then one route a line: interface,
/// destination, gateway, flags in hex, ...). True when some route is up (flag 0x1) on an interface
/// other than "lo". Lines that do not read as routes are skipped.
bool RouteTableHasUsableRoute(std::string_view procNetRoute);

}  // namespace zb
