#pragma once
// The house video: the rewarded-video service that needs nothing configured. It shows the game's
// own full-screen promo, copied from a template, for a few seconds with a countdown and a close
// button. Watched to the end it reports Finished; closed early (or removed with its scene),
// Skipped; when the promo's template is missing or broken, Failed.
//
// The template's root carries a HouseVideoPlayer; its editor-set fields name the countdown text,
// the close button and the parts it animates.
#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "platform/core/Component.h"
#include "platform/core/Reflect.h"
#include "platform/services/RewardedVideo.h"
#include "platform/ui/Widgets.h"

namespace zb {

class HouseVideo : public RewardedVideo {
public:
    /// \param templateName  the promo's template (content/templates/NAME.json).
    /// \param loadSeconds   seconds of the engine's unscaled time after creation (and after each
    ///                      show) before it is ready.
    /// \param lengthSeconds seconds of the engine's unscaled time the promo runs before it counts
    ///                      as watched.
    explicit HouseVideo(std::string templateName = "HouseVideo", double loadSeconds = 0.5, double lengthSeconds = 5.0);

    /// True for the placement "rewardedVideo" once loaded, while no promo is showing.
    bool IsReady(std::string_view placement) override;
    /// Opens the promo over everything. Reports Failed at once (through `onResult`) when the
    /// placement is unknown, nothing is loaded yet, a promo is already showing, no engine runs or
    /// the template cannot be copied.
    void Show(std::string_view placement, std::function<void(ShowResult)> onResult) override;

    /// True while a promo is on the screen.
    bool showing() const { return showing_; }
    /// The service's life: a promo that ends after the service is gone leaves it alone.
    const Lifetime& lifetime() const { return life_; }

private:
    std::string template_;
    double load_;
    double length_;
    double loadedAt_;  // the engine's unscaled time when the loading began
    bool showing_ = false;
    Lifetime life_;
};

/// Runs one shown promo: counts down in unscaled time (a paused game does not stop it), animates its
/// parts, and reports once.
class HouseVideoPlayer : public Component {
    ZB_COMPONENT(HouseVideoPlayer)
public:
    /// The countdown label ("5", "4", ... seconds left).
    Weak<Text> countdown;
    /// The close button; a click before the end reports Skipped.
    Weak<Button> closeButton;
    /// Parts that pulse (scale) while the promo runs.
    std::vector<Weak<GameObject>> pulse;
    /// Parts that sway (rotation) while the promo runs.
    std::vector<Weak<GameObject>> sway;

    void Reflect(Fields& f) override {
        f("countdown", countdown);
        f("closeButton", closeButton);
        f("pulse", pulse);
        f("sway", sway);
        f.Method("Close", [this] { Close(); });
    }

    /// Starts the promo: `length` seconds, then `onResult` (Finished or Skipped, called once).
    void Begin(double length, std::function<void(ShowResult)> onResult);
    /// Closes the promo early: Skipped.
    void Close();
    /// Seconds left, never below 0.
    double remaining() const;

    void Update() override;
    void OnDestroy() override;

private:
    void Finish(ShowResult result);
    std::function<void(ShowResult)> onResult_;
    double length_ = 0;
    double startedAt_ = 0;  // the engine's unscaled time at Begin
    std::string shown_;
};

}  // namespace zb
