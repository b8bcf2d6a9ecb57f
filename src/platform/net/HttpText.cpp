// The text helpers of the HTTP requests: joining and encoding URLs, and keeping secrets out of
// the texts that reach a log. Shared by every HTTP backend.
#include "platform/net/Http.h"

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

namespace zb {
namespace {

bool IsUnreserved(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
           c == '_' || c == '~';
}

}  // namespace

std::string JoinUrl(std::string_view base, std::string_view path) {
    while (!base.empty() && base.back() == '/') base.remove_suffix(1);
    while (!path.empty() && path.front() == '/') path.remove_prefix(1);
    std::string url(base);
    url += '/';
    url += path;
    return url;
}

std::string PercentEncode(std::string_view text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if (IsUnreserved(c)) {
            out += ch;
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 0xF];
        }
    }
    return out;
}

namespace {

void HideEvery(std::string& text, std::string_view secret) {
    static constexpr std::string_view kHidden = "[hidden]";
    if (secret.empty()) return;
    for (size_t at = text.find(secret); at != std::string::npos; at = text.find(secret, at + kHidden.size())) {
        text.replace(at, secret.size(), kHidden);
    }
}

std::string Lowered(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'F') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

// The secret as a peer may echo it: percent-encoded (either case of hex digits, a space as "+"
// in a form), and escaped inside a JSON string (with "/" as "\/" too).
std::vector<std::string> FormsOf(std::string_view secret) {
    std::vector<std::string> forms;
    const std::string encoded = PercentEncode(secret);
    forms.push_back(encoded);
    // Only the escapes are lowered: the secret's own letters keep their case.
    std::string lower;
    for (size_t i = 0; i < encoded.size(); ++i) {
        if (encoded[i] == '%' && i + 2 < encoded.size()) {
            lower += '%';
            lower += Lowered(encoded.substr(i + 1, 2));
            i += 2;
        } else {
            lower += encoded[i];
        }
    }
    forms.push_back(lower);
    std::string form = encoded;
    for (size_t at = form.find("%20"); at != std::string::npos; at = form.find("%20", at + 1)) form.replace(at, 3, "+");
    forms.push_back(form);
    const std::string quoted = nlohmann::json(std::string(secret)).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    std::string escaped = quoted.substr(1, quoted.size() - 2);
    forms.push_back(escaped);
    for (size_t at = escaped.find('/'); at != std::string::npos; at = escaped.find('/', at + 2)) escaped.replace(at, 1, "\\/");
    forms.push_back(escaped);
    return forms;
}

}  // namespace

std::string HideSecrets(std::string text, std::initializer_list<std::string_view> secrets) {
    for (std::string_view secret : secrets) {
        if (secret.empty()) continue;
        HideEvery(text, secret);
        for (const std::string& form : FormsOf(secret))
            if (form != secret) HideEvery(text, form);
    }
    return text;
}

std::string PlainLine(std::string_view text, std::size_t maxLength) {
    std::string out(text.substr(0, maxLength));
    for (char& c : out) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = ' ';
    }
    return out;
}

}  // namespace zb
