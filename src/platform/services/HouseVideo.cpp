#include "platform/services/HouseVideo.h"

#include <algorithm>
#include <cmath>

#include "platform/core/Engine.h"
#include "platform/core/Log.h"

namespace zb {

namespace {
// The engine's unscaled time, 0 while no engine runs: a pause does not hold the loading, and a
// headless run sees the same readiness on any machine.
double EngineNow() { return Engine::Exists() ? Engine::Current().unscaledTime() : 0.0; }
}  // namespace

HouseVideo::HouseVideo(std::string templateName, double loadSeconds, double lengthSeconds)
    : template_(std::move(templateName)), load_(loadSeconds), length_(lengthSeconds), loadedAt_(EngineNow()) {}

bool HouseVideo::IsReady(std::string_view placement) {
    const double now = EngineNow();
    // A new engine starts its clock again from 0: the loading started then at the latest.
    if (now < loadedAt_) loadedAt_ = now;
    return placement == kPlacement && !showing_ && now - loadedAt_ >= load_;
}

void HouseVideo::Show(std::string_view placement, std::function<void(ShowResult)> onResult) {
    auto fail = [&](const std::string& why) {
        Log::Error("house video: " + why);
        if (onResult) onResult(ShowResult::Failed);
    };
    if (!IsReady(placement)) return fail("not ready");
    if (!Engine::Exists()) return fail("no engine");
    Engine& engine = Engine::Current();
    if (!engine.TemplateJson(template_)) return fail("promo template " + template_ + " is missing");
    GameObject* promo = engine.Instantiate(TemplateRef{template_});
    HouseVideoPlayer* player = promo ? promo->GetComponent<HouseVideoPlayer>() : nullptr;
    if (!player) {
        if (promo) engine.Destroy(*promo);
        return fail("promo template " + template_ + " has no player");
    }
    showing_ = true;
    // The service outlives every promo it shows (it is installed for the whole run), but a
    // replaced service must never be reached through a dangling pointer.
    Weak<HouseVideo> self = this;
    player->Begin(length_, [self, onResult = std::move(onResult)](ShowResult r) {
        if (HouseVideo* service = self.get()) {
            service->showing_ = false;
            service->loadedAt_ = EngineNow();
        }
        if (onResult) onResult(r);
    });
}

void HouseVideoPlayer::Begin(double length, std::function<void(ShowResult)> onResult) {
    length_ = length;
    onResult_ = std::move(onResult);
    startedAt_ = Engine::Current().unscaledTime();
    if (closeButton) {
        Weak<HouseVideoPlayer> self = this;
        closeButton->AddListener([self] {
            if (HouseVideoPlayer* p = self.get()) p->Close();
        });
    }
    Update();
}

double HouseVideoPlayer::remaining() const {
    if (!onResult_) return 0;
    return std::max(0.0, length_ - (Engine::Current().unscaledTime() - startedAt_));
}

void HouseVideoPlayer::Close() { Finish(ShowResult::Skipped); }

void HouseVideoPlayer::Update() {
    if (!onResult_) return;
    const double left = remaining();
    const double t = Engine::Current().unscaledTime() - startedAt_;
    const float s = 1.0f + 0.06f * static_cast<float>(std::sin(t * 6.0));
    for (GameObject* o : pulse)
        if (o) o->transform().localScale = {s, s, 1};
    for (GameObject* o : sway)
        if (o) o->transform().localEulerAngles.z = 8.0f * static_cast<float>(std::sin(t * 3.0));
    if (countdown) {
        std::string text = std::to_string(static_cast<int>(std::ceil(left)));
        if (text != shown_) {
            shown_ = text;
            countdown->SetText(text);
        }
    }
    if (left <= 0) Finish(ShowResult::Finished);
}

void HouseVideoPlayer::OnDestroy() {
    // Removed with its scene before the end: the player did not watch it.
    if (onResult_) Finish(ShowResult::Skipped);
}

void HouseVideoPlayer::Finish(ShowResult result) {
    if (!onResult_) return;
    auto report = std::move(onResult_);
    onResult_ = nullptr;
    if (!gameObject().destroyed()) Engine::Current().Destroy(gameObject());
    report(result);
}

}  // namespace zb
