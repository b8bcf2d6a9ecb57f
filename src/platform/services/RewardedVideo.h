#pragma once
// Rewarded videos: one service for the whole run behind one placement name ("rewardedVideo").
// The game asks whether a video is ready and asks to show it; the result (Finished, Skipped or
// Failed) comes back through a handler that always runs on the main thread, between frames, never
// inside the Show call itself, so a caller may finish its own step before the reward lands.
//
// With no service installed nothing is ever ready and Show reports Failed.
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace zb {

/// How a rewarded video ended.
enum class ShowResult { Failed = 0, Skipped = 1, Finished = 2 };

/// "Failed", "Skipped" or "Finished".
const char* ShowResultName(ShowResult result);

class RewardedVideo {
public:
    /// The one placement the game uses.
    static constexpr std::string_view kPlacement = "rewardedVideo";

    virtual ~RewardedVideo() = default;
    /// True when a video for `placement` can be shown now.
    virtual bool IsReady(std::string_view placement) = 0;
    /// Shows a video for `placement`; `onResult` runs once, later, on the main thread.
    virtual void Show(std::string_view placement, std::function<void(ShowResult)> onResult) = 0;

    /// The installed service, or nullptr.
    static RewardedVideo* Current();
    /// Installs the service (nullptr removes it).
    static void Install(std::shared_ptr<RewardedVideo> service);

    /// IsReady of the installed service; false without one.
    static bool Ready(std::string_view placement = kPlacement);
    /// Show of the installed service; without one `onResult` gets Failed (later, like any result).
    /// Every result is logged as one line ("rewarded video: Finished").
    static void ShowVideo(std::function<void(ShowResult)> onResult, std::string_view placement = kPlacement);
};

/// A service whose answers are set by hand: tests and scripted runs.
class ScriptedRewardedVideo : public RewardedVideo {
public:
    /// What IsReady answers.
    bool ready = true;
    /// Results handed out by the next Show calls, in order; when empty, `fallback`.
    std::deque<ShowResult> results;
    ShowResult fallback = ShowResult::Finished;
    /// Number of Show calls so far.
    int shows = 0;

    bool IsReady(std::string_view placement) override;
    void Show(std::string_view placement, std::function<void(ShowResult)> onResult) override;
};

}  // namespace zb
