#include "platform/ui/RefusalCue.h"

#include <cmath>
#include <numbers>

#include "platform/core/Engine.h"
#include "platform/ui/Widgets.h"

namespace zb {

namespace {

Color Mix(Color a, Color b, float t) {
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a};
}
}  // namespace

void RefusalCue::Play(GameObject& target) {
    if (!target.activeInHierarchy()) return;  // nothing on screen to shake
    RefusalCue* cue = target.GetComponent<RefusalCue>();
    if (!cue) cue = target.AddComponent<RefusalCue>();
    cue->Begin();
}

void RefusalCue::Begin() {
    if (!running_) {
        basePosition_ = transform().localPosition;
        tinted_.clear();
        for (Text* t : gameObject().GetComponentsInChildren<Text>(true)) tinted_.push_back({t, {}, t->color});
        for (Image* i : gameObject().GetComponentsInChildren<Image>(true)) tinted_.push_back({{}, i, i->color});
    }
    running_ = true;
    startedAt_ = Engine::Current().unscaledTime();
    Apply(0);
}

void RefusalCue::Update() {
    if (!running_) return;
    double elapsed = Engine::Current().unscaledTime() - startedAt_;
    if (elapsed >= kDuration) Restore();
    else Apply(elapsed);
}

void RefusalCue::Apply(double elapsed) {
    const double u = elapsed / kDuration;  // 0 .. 1 over the cue
    // A swing that dies away; a flash that blinks between red and pale red with the swings (so
    // that a price already shown in red flashes too), faded in from the object's own colours and
    // back to them.
    const float swing = static_cast<float>(kSwing * (1 - u) * std::sin(2 * std::numbers::pi * kSwings * u));
    const float strength = static_cast<float>(std::sin(std::numbers::pi * u));
    const float blink = static_cast<float>(0.5 + 0.5 * std::cos(2 * std::numbers::pi * kSwings * u));
    const Color flash = Mix(kPaleRed, kRed, blink);
    transform().localPosition = {basePosition_.x + swing, basePosition_.y, basePosition_.z};
    for (Tinted& t : tinted_) {
        if (Text* text = t.text.get()) text->color = Mix(t.base, flash, strength);
        if (Image* image = t.image.get()) image->color = Mix(t.base, flash, strength);
    }
}

void RefusalCue::Restore() {
    if (!running_) return;
    running_ = false;
    transform().localPosition = basePosition_;
    for (Tinted& t : tinted_) {
        if (Text* text = t.text.get()) text->color = t.base;
        if (Image* image = t.image.get()) image->color = t.base;
    }
    tinted_.clear();
}

// Switched off or removed halfway, the object keeps its own place and colours.
void RefusalCue::OnDisable() { Restore(); }
void RefusalCue::OnDestroy() { Restore(); }

}  // namespace zb
