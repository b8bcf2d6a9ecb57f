#pragma once
// The engine's log: one line per event, plain words. Lines go to stderr and, when a headless run
// is recording, to its event stream. Never log a token, key or password.
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace zb {

class Log {
public:
    /// Writes a plain line.
    static void Info(std::string_view text);
    /// Writes an error line.
    static void Error(std::string_view text);

    /// A listener sees every line after it is written; `error` tells the two kinds apart.
    using Listener = std::function<void(std::string_view text, bool error)>;
    /// Installs the one listener (the event stream, or a test); an empty function removes it.
    static void SetListener(Listener listener);
    /// Silences stderr (the lines still reach the listener); used by tests and quiet tools.
    static void SetQuiet(bool quiet);

    /// `text` from outside the game (a settings value, a file's name, a peer's word) made fit for
    /// one log line: every control character (newlines, terminal escapes, DEL) is written as an
    /// escape ("\n", "\r", "\t", "\x1b", ...) and a backslash as "\\", so the line cannot be
    /// split or drive a terminal; a text over `maxLength` bytes is cut there and ends in "...".
    static std::string Escaped(std::string_view text, std::size_t maxLength = 200);
};

/// While it lives, lines go nowhere: stderr is silenced and no listener is installed. At its end
/// stderr speaks again and the listener stays empty. For tools that play many runs in a row.
class SilentLog {
public:
    SilentLog() {
        Log::SetQuiet(true);
        Log::SetListener([](std::string_view, bool) {});
    }
    ~SilentLog() {
        Log::SetListener({});
        Log::SetQuiet(false);
    }
    SilentLog(const SilentLog&) = delete;
    SilentLog& operator=(const SilentLog&) = delete;
};

}  // namespace zb
