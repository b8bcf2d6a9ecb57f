/*
 * Forwards requests for a rewarded video to the one installed service and posts the result to the
 * main thread, so a handler does not run inside ShowVideo even when the service answers at once.
 * ScriptedRewardedVideo is such a service, answering from a queue set by hand.
 */
#include "platform/services/RewardedVideo.h"

#include <utility>

#include "platform/core/Log.h"
#include "platform/core/MainThread.h"

namespace zb {

namespace {
std::shared_ptr<RewardedVideo>& Installed() {
    static std::shared_ptr<RewardedVideo> service;
    return service;
}

void Deliver(std::function<void(ShowResult)> onResult, ShowResult result) {
    MainThread::Post([onResult = std::move(onResult), result] {
        Log::Info(std::string("rewarded video: ") + ShowResultName(result));
        if (onResult) onResult(result);
    });
}
}  // namespace

const char* ShowResultName(ShowResult result) {
    switch (result) {
        case ShowResult::Finished: return "Finished";
        case ShowResult::Skipped: return "Skipped";
        case ShowResult::Failed: return "Failed";
    }
    return "Failed";
}

RewardedVideo* RewardedVideo::Current() { return Installed().get(); }

// Lets go of the previous service, so a pointer from Current must not be kept across this call.
void RewardedVideo::Install(std::shared_ptr<RewardedVideo> service) { Installed() = std::move(service); }

bool RewardedVideo::Ready(std::string_view placement) {
    RewardedVideo* service = Current();
    return service && service->IsReady(placement);
}

void RewardedVideo::ShowVideo(std::function<void(ShowResult)> onResult, std::string_view placement) {
    // Keep the service alive for the call even if a handler replaces it.
    std::shared_ptr<RewardedVideo> service = Installed();
    if (!service) {
        Deliver(std::move(onResult), ShowResult::Failed);
        return;
    }
    // Mutable because the handler is moved out on the first report; a service must report only
    // once.
    service->Show(placement, [onResult = std::move(onResult)](ShowResult r) mutable {
        Deliver(std::move(onResult), r);
    });
}

bool ScriptedRewardedVideo::IsReady(std::string_view) { return ready; }

void ScriptedRewardedVideo::Show(std::string_view, std::function<void(ShowResult)> onResult) {
    ++shows;
    // With `results` holding just Skipped, two calls give Skipped and then `fallback`.
    ShowResult r = fallback;
    if (!results.empty()) {
        r = results.front();
        results.pop_front();
    }
    if (onResult) onResult(r);
}

}  // namespace zb
