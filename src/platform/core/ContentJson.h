#pragma once
// Reading content files (scenes, templates, levels, sprites, sounds, animations): every content
// JSON goes through here, so that no file, however it is written, can make a loader run out of
// stack, memory or time before its own checks see it.
//
// A content file is refused, with a one-line reason, when it is not a regular file (a FIFO or a
// device would block or never end), when it is larger than kMaxContentBytes, when it is not valid
// JSON, or when its arrays and objects nest deeper than kMaxContentDepth. The depth is checked
// while the text is parsed (nlohmann's parser is not recursive), so a file of 200,000 brackets is
// refused without ever being built as a value; the loaders then walk, copy and write values whose
// depth is known to be small.
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace zb {

/// The deepest nesting of arrays and objects a content file may use (the top-level value counts
/// as level 1). The shipped content uses at most 16.
inline constexpr int kMaxContentDepth = 64;
/// The largest content file read, in bytes. The shipped content's largest file is about 60 KB.
inline constexpr std::size_t kMaxContentBytes = 4u << 20;

/// The reason a read gives for a file that does not exist, for loaders to which a missing file
/// means something else than a broken one.
inline constexpr std::string_view kNoSuchContentFile = "cannot open: no such file";

/// Options of a content read.
struct ContentJsonOptions {
    bool comments = false;  ///< accept "//" and "/* */" comments (level descriptions)
};

/// Parses the JSON text of a content file.
///
/// \param text    the whole file.
/// \param error   receives a one-line reason on failure ("not valid JSON", "nested deeper than 64
///                levels"); left untouched on success.
/// \returns the value, or std::nullopt when the text is not valid JSON or nests too deeply.
std::optional<nlohmann::json> ParseContentJson(std::string_view text, std::string& error,
                                               ContentJsonOptions options = {});

/// Reads a whole content file as text.
///
/// \param file     the file.
/// \param text     receives the file's bytes.
/// \param error    receives a one-line reason on failure; left untouched on success.
/// \param maxBytes the largest size accepted.
/// \returns false when the file does not exist (kNoSuchContentFile), is not a regular file, is larger
///          than `maxBytes` or cannot be read. Never blocks: a FIFO is refused before it is read.
bool ReadContentText(const std::filesystem::path& file, std::string& text, std::string& error,
                     std::size_t maxBytes = kMaxContentBytes);

/// Reads and parses a content file: ReadContentText, then ParseContentJson.
///
/// \returns the value, or std::nullopt with `error` filled (see the two functions above).
std::optional<nlohmann::json> ReadContentJson(const std::filesystem::path& file, std::string& error,
                                              ContentJsonOptions options = {});

}  // namespace zb
