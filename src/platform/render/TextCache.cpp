/*
 * Looks rendered texts up by key, rendering a missing one on the spot, and, once over its limit,
 * drops those not used in the frame.
 */
#include "platform/render/TextCache.h"

namespace zb {

TextCache::Entry& TextCache::Get(const std::string& key, std::uint64_t frame, const std::function<Entry()>& render) {
    auto it = entries_.find(key);
    if (it == entries_.end()) it = entries_.emplace(key, render()).first;
    it->second.lastUsed = frame;
    return it->second;
}

std::vector<const RgbaImage*> TextCache::Trim(std::uint64_t frame) {
    std::vector<const RgbaImage*> dropped;
    if (entries_.size() <= limit_) return dropped;
    std::erase_if(entries_, [&](const auto& kv) {
        if (kv.second.lastUsed >= frame) return false;
        dropped.push_back(&kv.second.pixels);
        for (const OutlinedText& o : kv.second.outlined) dropped.push_back(o.image.get());
        return true;
    });
    // These addresses belong to images already freed, so they serve for lookup only and must not
    // be read.
    return dropped;
}

}  // namespace zb
