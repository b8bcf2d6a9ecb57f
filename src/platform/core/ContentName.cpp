/*
 * Walks the name part by part between slashes and refuses it at the first part that is empty, a
 * dot entry or holds another character.
 */
#include "platform/core/ContentName.h"

namespace zb {

bool IsSafeContentName(std::string_view name) {
    if (name.empty()) return false;
    std::size_t start = 0;
    // With <= a trailing slash leaves an empty last part, so "ui/" is refused.
    while (start <= name.size()) {
        std::size_t end = name.find('/', start);
        if (end == std::string_view::npos) end = name.size();
        std::string_view part = name.substr(start, end - start);
        if (part.empty() || part == "." || part == "..") return false;
        for (char c : part) {
            bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
                      c == '-' || c == '.';
            if (!ok) return false;
        }
        start = end + 1;
    }
    return true;
}

}  // namespace zb
