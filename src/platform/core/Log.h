#pragma once
// The engine's log: one line per event, plain words. Lines go to stderr and, when a headless run
// is recording, to its event stream. Never log a token, key or password.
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
};

}  // namespace zb
