#pragma once
// A library of content assets by name: each is made from its description file on first use and
// kept until cleared. The asset "NAME" of a library over the folder "sounds" is made from
// CONTENT_ROOT/sounds/NAME.json. A library says how an asset is made from its parsed file (Make)
// and what stands in for one that fails (Placeholder). Main thread only.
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
    virtual ~ContentLibrary() = default;
    ContentLibrary(const ContentLibrary&) = delete;
    ContentLibrary& operator=(const ContentLibrary&) = delete;

    /// Returns the asset called `name`, making it on the first call.
    ///
    /// \param name the file name without ".json", under the library's folder; it may name a
    ///             subfolder with '/' ("ui/click"), but never leave the folder ("..", absolute
    ///             paths and backslashes are refused).
    /// \returns the asset. A name that is refused, a missing or unreadable file, bad JSON or a
    ///          description that Make refuses writes one error line naming the file and the
    ///          reason, and returns the placeholder in its place; the failure is cached too, so it
    ///          is reported once. The reference stays valid until SetContentRoot, Clear or the
    ///          asset is dropped.
    const Asset& Get(std::string_view name) { return Load(name).asset; }

    /// Returns true if `name` was made and is not the placeholder. Loads it like Get.
    bool IsLoaded(std::string_view name) { return !Load(name).placeholder; }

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
    /// Makes the asset from its parsed file (which it may change), or sets `error` and returns
    /// nothing.
    virtual std::optional<Asset> Make(nlohmann::json& description, std::string& error) = 0;
    /// What stands in for an asset that failed.
    virtual Asset Placeholder() const = 0;

    /// Drops the cached asset `name` unless it is a placeholder (a failure stays remembered, so
    /// that it is reported once).
    void Drop(std::string_view name) {
        auto it = cache_.find(std::string(name));
        if (it != cache_.end() && !it->second.placeholder) cache_.erase(it);
    }

private:
    struct Entry {
        Asset asset;
        bool placeholder = false;
    };

    const Entry& Load(std::string_view name) {
        std::string key(name);
        if (auto it = cache_.find(key); it != cache_.end()) return it->second;

        Entry entry;
        std::string error;
        std::filesystem::path file = root_ / kind_.folder / (key + ".json");
        if (!IsSafeContentName(name)) {
            error = "the name is not a plain content name";
        } else if (auto description = ReadContentJson(file, error)) {
            if (std::optional<Asset> asset = Make(*description, error)) entry.asset = std::move(*asset);
        }
        if (!error.empty()) {
            Log::Error(std::string(kind_.noun) + " '" + key + "' (" + file.string() + "): " + error + "; " +
                       kind_.fallback);
            entry.asset = Placeholder();
            entry.placeholder = true;
        }
        return cache_.emplace(std::move(key), std::move(entry)).first->second;
    }

    Kind kind_;
    std::filesystem::path root_;
    std::unordered_map<std::string, Entry> cache_;
};

}  // namespace zb
