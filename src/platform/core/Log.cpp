/*
 * Writes each line to stderr unless quiet, then passes it to the listener; one mutex guards both
 * settings.
 */
#include "platform/core/Log.h"

#include <cstdio>
#include <mutex>

namespace zb {
namespace {
std::mutex gMutex;
Log::Listener gListener;
bool gQuiet = false;

void Write(std::string_view text, bool error) {
    Log::Listener listener;
    {
        std::lock_guard lock(gMutex);
        if (!gQuiet) {
            std::fprintf(stderr, "%s%.*s\n", error ? "error: " : "", static_cast<int>(text.size()), text.data());
        }
        // Copied under the lock but called after it, so a listener that logs or replaces itself
        // doesn't deadlock on the non-recursive mutex.
        listener = gListener;
    }
    if (listener) listener(text, error);
}
}  // namespace

void Log::Info(std::string_view text) { Write(text, false); }
void Log::Error(std::string_view text) { Write(text, true); }

void Log::SetListener(Listener listener) {
    std::lock_guard lock(gMutex);
    gListener = std::move(listener);
}

std::string Log::Escaped(std::string_view text, std::size_t maxLength) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    for (char ch : text.substr(0, maxLength)) {
        // Unsigned, since where char is signed, UTF-8 bytes are negative and would pass the c <
        // 0x20 test.
        const auto c = static_cast<unsigned char>(ch);
        if (c == '\\') out += "\\\\";
        else if (c == '\n') out += "\\n";
        else if (c == '\r') out += "\\r";
        else if (c == '\t') out += "\\t";
        else if (c < 0x20 || c == 0x7f) {
            // Byte 0x1b gives high digit 1 and low digit 11, 'b', hence "\x1b".
            out += "\\x";
            out += kHex[c >> 4];
            out += kHex[c & 0xF];
        } else {
            out += ch;
        }
    }
    if (text.size() > maxLength) out += "...";
    return out;
}

void Log::SetQuiet(bool quiet) {
    std::lock_guard lock(gMutex);
    gQuiet = quiet;
}

}  // namespace zb
