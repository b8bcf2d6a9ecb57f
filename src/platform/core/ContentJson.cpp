#include "platform/core/ContentJson.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <cstring>

namespace zb {
namespace {

/// Closes a file descriptor when it goes out of scope.
struct Descriptor {
    int fd = -1;
    ~Descriptor() {
        if (fd >= 0) ::close(fd);
    }
};

std::string SizeText(std::size_t bytes) {
    if (bytes % (1u << 20) == 0) return std::to_string(bytes >> 20) + " MiB";
    if (bytes % (1u << 10) == 0) return std::to_string(bytes >> 10) + " KiB";
    return std::to_string(bytes) + " bytes";
}

}  // namespace

std::optional<nlohmann::json> ParseContentJson(std::string_view text, std::string& error, ContentJsonOptions options) {
    bool tooDeep = false;
    // `depth` is the number of arrays and objects already open around the value; a value that
    // opens one more at kMaxContentDepth would be level kMaxContentDepth + 1. Declining it makes
    // the parser skip the rest of it without building anything.
    auto bound = [&tooDeep](int depth, nlohmann::json::parse_event_t event, nlohmann::json&) {
        if (tooDeep) return false;
        if ((event == nlohmann::json::parse_event_t::object_start ||
             event == nlohmann::json::parse_event_t::array_start) &&
            depth >= kMaxContentDepth) {
            tooDeep = true;
            return false;
        }
        return true;
    };
    nlohmann::json value = nlohmann::json::parse(text.begin(), text.end(), bound, false, options.comments);
    if (tooDeep) {
        error = "nested deeper than " + std::to_string(kMaxContentDepth) + " levels of arrays and objects";
        return std::nullopt;
    }
    if (value.is_discarded()) {
        error = "not valid JSON";
        return std::nullopt;
    }
    return value;
}

bool ReadContentText(const std::filesystem::path& file, std::string& text, std::string& error, std::size_t maxBytes) {
    // Non-blocking, so that a FIFO in the content folder cannot hold the open; it is refused below.
    Descriptor d{::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC)};
    if (d.fd < 0) {
        error = errno == ENOENT ? std::string(kNoSuchContentFile) : std::string("cannot open: ") + std::strerror(errno);
        return false;
    }
    struct stat st {};
    if (::fstat(d.fd, &st) != 0) {
        error = std::string("cannot read: ") + std::strerror(errno);
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        error = "not a regular file";
        return false;
    }
    if (static_cast<std::uintmax_t>(st.st_size) > maxBytes) {
        error = "larger than " + SizeText(maxBytes);
        return false;
    }
    std::string out;
    out.resize(static_cast<std::size_t>(st.st_size));
    std::size_t got = 0;
    // The file may grow while it is read: one byte past the bound is enough to refuse it.
    while (true) {
        if (got == out.size()) {
            if (out.size() > maxBytes) break;
            out.resize(std::min(maxBytes + 1, out.size() + 4096));
        }
        ssize_t n = ::read(d.fd, out.data() + got, out.size() - got);
        if (n < 0) {
            if (errno == EINTR) continue;
            error = std::string("cannot read: ") + std::strerror(errno);
            return false;
        }
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    if (got > maxBytes) {
        error = "larger than " + SizeText(maxBytes);
        return false;
    }
    out.resize(got);
    text = std::move(out);
    return true;
}

std::optional<nlohmann::json> ReadContentJson(const std::filesystem::path& file, std::string& error,
                                              ContentJsonOptions options) {
    std::string text;
    if (!ReadContentText(file, text, error)) return std::nullopt;
    return ParseContentJson(text, error, options);
}

}  // namespace zb
