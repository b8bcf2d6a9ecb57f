/*
 * Decides from local state whether a network request is worth trying. NetworkReachable first
 * honours offline mode, then asks the browser in a web build; elsewhere it reads the kernel's
 * route table and falls back to the list of interfaces. The table parser takes plain text, so it
 * can be run without a real device.
 */
#include "platform/net/Reachability.h"

#include "platform/net/Http.h"

#ifdef __EMSCRIPTEN__
#include <emscripten.h>
#else
#include <ifaddrs.h>
#include <net/if.h>
#include <sys/socket.h>
#endif

#include <charconv>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace zb {
namespace {

constexpr unsigned long kRouteUp = 0x1;  // RTF_UP

// The returned views point into `line`, so its text must outlive them. Runs of blanks count as one
// separator.
std::vector<std::string_view> Fields(std::string_view line) {
    std::vector<std::string_view> fields;
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r')) ++i;
        const size_t start = i;
        while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r') ++i;
        if (i > start) fields.push_back(line.substr(start, i - start));
    }
    return fields;
}

#ifndef __EMSCRIPTEN__
// Reads to the end of the stream rather than asking for a size, because files under /proc report a
// size of 0.
std::optional<std::string> ReadFile(const char* path) {
    std::ifstream in(path);
    if (!in) return std::nullopt;
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

bool InterfaceWithAddressUp() {
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return false;
    bool found = false;
    for (ifaddrs* entry = list; entry && !found; entry = entry->ifa_next) {
        // getifaddrs lists interfaces without an address too, with a null pointer here.
        if (!entry->ifa_addr) continue;
        const int family = entry->ifa_addr->sa_family;
        const bool up = (entry->ifa_flags & IFF_UP) && (entry->ifa_flags & IFF_RUNNING);
        found = up && !(entry->ifa_flags & IFF_LOOPBACK) && (family == AF_INET || family == AF_INET6);
    }
    freeifaddrs(list);
    return found;
}
#endif

}  // namespace

// Skips the first line as the header, then stops at the first usable route. Flags "0003" read as
// 3, and 3 & 1 is 1, so that route counts; "0002" gives 0 and the search goes on. An empty table
// gives false.
bool RouteTableHasUsableRoute(std::string_view table) {
    bool header = true;
    while (!table.empty()) {
        const size_t end = table.find('\n');
        const std::string_view line = table.substr(0, end);
        // A last line without a newline is still read; the table then becomes empty and ends the
        // loop.
        table = end == std::string_view::npos ? std::string_view{} : table.substr(end + 1);
        if (header) {
            header = false;
            continue;
        }
        const auto fields = Fields(line);
        if (fields.size() < 4 || fields[0] == "lo") continue;
        unsigned long flags = 0;
        const std::string_view hex = fields[3];
        const auto [ptr, ec] = std::from_chars(hex.data(), hex.data() + hex.size(), flags, 16);
        // The whole field must be hex, so "3x" is skipped rather than read as 3.
        if (ec != std::errc() || ptr != hex.data() + hex.size()) continue;
        if (flags & kRouteUp) return true;
    }
    return false;
}

bool NetworkReachable() {
    if (Http::Offline()) return false;
#ifdef __EMSCRIPTEN__
    // In a page the browser knows: it tells whether it has a network at all.
    return EM_ASM_INT({ return navigator.onLine ? 1 : 0; }) != 0;
#else
    const auto table = ReadFile("/proc/net/route");
    if (table && RouteTableHasUsableRoute(*table)) return true;
    // That table holds IPv4 routes only; an IPv6-only device shows as an interface with an address.
    return InterfaceWithAddressUp();
#endif
}

}  // namespace zb
