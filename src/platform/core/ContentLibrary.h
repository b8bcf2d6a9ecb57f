#pragma once
// A library of content assets by name: each is made from its description file on first use and
// kept until cleared. The asset "NAME" of a library over the folder "sounds" is made from
// CONTENT_ROOT/sounds/NAME.json. A name, file or description that fails gives a placeholder,
// reported once in one error line and remembered like an asset. Main thread only.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

#include <nlohmann/json.hpp>

#include "platform/core/ContentJson.h"
#include "platform/core/ContentName.h"
#include "platform/core/Log.h"

namespace zb {

template <class Asset>
class ContentLibrary {
public:
    /// What a library holds, for its paths and its error lines.
    struct Kind {
        const char* folder;    ///< the folder under the content root ("sounds")
        const char* noun;      ///< the word for one asset in an error line ("sound")
        const char* fallback;  ///< what happens in place of a failed asset ("playing silence")
    };

    explicit ContentLibrary(Kind kind) : kind_(kind) {}

    /// Sets the content folder (the one holding the library's folder) and forgets every cached
    /// asset.
    void SetContentRoot(std::filesystem::path contentRoot) {
        root_ = std::move(contentRoot);
        cache_.clear();
    }

    /// Returns the content folder given to SetContentRoot (empty until then).
    const std::filesystem::path& ContentRoot() const { return root_; }

    /// Forgets every cached asset; the next use loads from the files again.
    void Clear() { cache_.clear(); }

protected:
    struct Entry {
        Asset asset;
        bool placeholder = false;
    };

    /// The cached entry for `name`, made on the first call.
    ///
    /// \param make        `std::optional<Asset>(nlohmann::json& description, std::string& error)`:
    ///                    makes the asset from its parsed file (which it may change), or sets
    ///                    `error`.
    /// \param placeholder `Asset()`: what stands in for an asset that failed.
    /// \returns the entry. A name that IsSafeContentName refuses, a missing or unreadable file, bad
    ///          JSON or a refusal of `make` writes one error line naming the file and the reason
    ///          and caches the placeholder. The reference stays valid until the entry is dropped.
    template <class Make, class Placeholder>
    const Entry& Load(std::string_view name, Make&& make, Placeholder&& placeholder) {
        std::string key(name);
        if (auto it = cache_.find(key); it != cache_.end()) return it->second;

        Entry entry;
        std::string error;
        std::filesystem::path file = root_ / kind_.folder / (key + ".json");
        if (!IsSafeContentName(name)) {
            error = "the name is not a plain content name";
        } else if (auto description = ReadContentJson(file, error)) {
            if (std::optional<Asset> asset = make(*description, error)) entry.asset = std::move(*asset);
        }
        if (!error.empty()) {
            Log::Error(std::string(kind_.noun) + " '" + key + "' (" + file.string() + "): " + error + "; " +
                       kind_.fallback);
            entry.asset = placeholder();
            entry.placeholder = true;
        }
        return cache_.emplace(std::move(key), std::move(entry)).first->second;
    }

    /// Drops the cached asset `name` unless it is a placeholder (a failure stays remembered, so
    /// that it is reported once).
    void Drop(std::string_view name) {
        auto it = cache_.find(std::string(name));
        if (it != cache_.end() && !it->second.placeholder) cache_.erase(it);
    }

private:
    Kind kind_;
    std::filesystem::path root_;
    std::unordered_map<std::string, Entry> cache_;
};

}  // namespace zb
