#pragma once
// The cue of a refused action: the object (a price, a row of icons) shakes sideways and flashes
// red for half a second beside the refusal sound, then stands exactly where and as it stood.
// The texts and images of the object and of its children take the red; nothing else changes.
// The cue counts real time, so it also plays while the game's time scale is 0.
#include <vector>

#include "platform/core/Component.h"
#include "platform/core/Math.h"
#include "platform/core/Reflect.h"

namespace zb {

class Text;
class Image;

class RefusalCue : public Component {
    ZB_COMPONENT(RefusalCue)
public:
    /// Seconds the cue lasts.
    static constexpr double kDuration = 0.5;
    /// Widest sideways swing, reference pixels (world units outside a canvas are not shaken).
    static constexpr float kSwing = 16;
    /// Swings to the side and back in one cue.
    static constexpr int kSwings = 4;
    /// The two reds the flash blinks between, at its strongest halfway through.
    static constexpr Color kRed{1.0f, 0.12f, 0.08f, 1.0f};
    static constexpr Color kPaleRed{1.0f, 0.62f, 0.58f, 1.0f};

    /// Plays the cue on `target`; a cue still running there starts again from its beginning,
    /// around the place and colours that stood before the first one.
    static void Play(GameObject& target);

    /// True while the cue moves and colours its object.
    bool running() const { return running_; }

    void Update() override;
    void OnDisable() override;
    void OnDestroy() override;

private:
    struct Tinted {
        Weak<Text> text;
        Weak<Image> image;
        Color base;
    };
    void Begin();
    void Apply(double elapsed);
    void Restore();

    std::vector<Tinted> tinted_;
    Vec3 basePosition_;
    double startedAt_ = 0;
    bool running_ = false;
};

}  // namespace zb
