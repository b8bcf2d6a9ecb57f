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

void Log::SetQuiet(bool quiet) {
    std::lock_guard lock(gMutex);
    gQuiet = quiet;
}

}  // namespace zb
