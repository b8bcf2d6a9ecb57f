#pragma once
// The animation player: plays named states made of key-framed tracks defined in content. A track
// animates one property of the object or of a descendant: position, scale, rotation, colour or
// alpha (of its SpriteRenderer, Image or Text), or the active flag; a state either loops or holds
// its last frame; events call a method of a component on the animated object by name at a time
// of the state.
//
// Animation file format (content/animations/NAME.json; NAME is the Animator's `controller`):
//
//   {
//     "states": {
//       "MoveFrente": {
//         "length": 0.5,       seconds; 0 makes a still state (only the keys at time 0 apply)
//         "loop": false,       true: starts over at `length`; false: holds the last frame
//         "tracks": [
//           {
//             "path": "",      the animated object itself, or a descendant: "Child/Sub"
//             "property": "position" | "scale" | "rotation" | "color" | "alpha" | "active",
//             "keys": [[time, value], ...]
//           }
//         ],
//         "events": [ { "time": 0.2, "method": "Tocar", "argument": "" } ]
//       },
//       "New State": { "length": 0, "tracks": [] }
//     }
//   }
//
// Key values by property:
//   position, scale   [x, y] or [x, y, z] (local; with [x, y] the z of the object is kept)
//   rotation          degrees about the view axis (local)
//   color             "#RRGGBB", "#RRGGBBAA" or [r, g, b] / [r, g, b, a], components 0 to 1
//   alpha             0 to 1; only the opacity of the colour changes
//   active            true / false (or 1 / 0); holds from its key to the next, never blends
// Keys are in seconds from the start of the state, in any order; values between two keys are
// interpolated linearly, and before the first key (after the last) the first (last) value holds.
// Colour and alpha apply to the SpriteRenderer, the Image and the Text of the target.
//
// Events fire once each time the state's clock passes their time (on every round of a looping
// state). `method` names a method that a component of the animated object declares in its
// Reflect; `argument` (a text, or a number) is passed to a method that takes one; a text that
// reads as a whole number is passed as that number, as buttons do.
//
// Time: the state's clock counts game time (frozen at time scale 0), times `speed`; with
// `unscaledTime` it counts real frame time instead, for UI that moves while the game is paused.
#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/core/Component.h"
#include "platform/core/Reflect.h"

namespace zb {

/// One animated property of one target.
struct AnimationTrack {
    enum class Property { Position, Scale, Rotation, Color, Alpha, Active };
    /// Child path from the animated object ("" for the object itself).
    std::string path;
    Property property = Property::Position;
    /// Key times in seconds, rising.
    std::vector<double> times;
    /// Key values, four floats a key (x, y, z, - / r, g, b, a / angle / alpha / active).
    std::vector<std::array<float, 4>> values;
    /// position and scale: the keys gave z.
    bool hasZ = false;
};

/// A method call at a time of a state.
struct AnimationEvent {
    double time = 0;
    std::string method;
    /// The argument as content gave it (null when none).
    nlohmann::json argument;
};

/// A named state of an animation file.
struct AnimationState {
    double length = 0;
    bool loop = false;
    std::vector<AnimationTrack> tracks;
    /// Sorted by time.
    std::vector<AnimationEvent> events;
};

/// The parsed states of one animation file.
struct AnimationSet {
    std::vector<std::pair<std::string, AnimationState>> states;
    /// The state called `name`, or nullptr.
    const AnimationState* Find(std::string_view name) const;
};

/// Parses an animation file (format above).
///
/// \param json  the parsed file.
/// \param error receives a one-line reason naming the state and track at fault.
/// \returns the states, or std::nullopt when anything is malformed (a wrong type, an unknown
///          property, a key without a value, a negative length or time).
std::optional<AnimationSet> ParseAnimationSet(const nlohmann::json& json, std::string& error);

class Animator : public Component {
    ZB_COMPONENT(Animator)
public:
    /// Name of the animation file in content/animations (empty: no tracks; Play only records
    /// and reports the state).
    std::string controller;
    /// The state played on start (empty: none).
    std::string defaultState;
    /// Playback speed multiplier.
    float speed = 1;
    /// Counts real frame time instead of game time (UI that moves while the game is paused).
    bool unscaledTime = false;

    void Reflect(Fields& f) override {
        f("controller", controller);
        f("defaultState", defaultState);
        f("speed", speed);
        f("unscaledTime", unscaledTime);
    }
    /// Plays `state` from its start: the pose at time 0 applies at once; a headless run reports
    /// it as an "anim" event. A state that the animation file does not hold is logged and changes
    /// nothing. Without an animation file (none set, or it failed to load) every state is
    /// recorded and reported but animates nothing.
    void Play(const std::string& state);
    const std::string& currentState() const { return current_; }
    /// Seconds of the state's clock since the current state started (not wrapped by loops).
    double stateTime() const { return stateTime_; }
    /// True while a state that holds its last frame has not reached its end (always true for a
    /// looping state; false when nothing plays).
    bool playing() const;

    void Start() override;
    void Update() override;
    void OnEnable() override;

    /// The parsed animation file `name` under `contentRoot`, loaded once and kept; nullptr with
    /// one error line naming the file when it is missing or malformed (the failure is kept too).
    static std::shared_ptr<const AnimationSet> LoadSet(const std::filesystem::path& contentRoot,
                                                       const std::string& name);
    /// Forgets every cached animation file.
    static void ClearCache();

private:
    void Apply(double t);
    void FireEvents(double from, double to);
    void CallEvent(const AnimationEvent& e);
    double LocalTime(double t) const;

    std::string current_;
    double stateTime_ = 0;
    double lastUnscaled_ = 0;
    std::shared_ptr<const AnimationSet> set_;
    const AnimationState* state_ = nullptr;
    bool finished_ = false;
    std::uint64_t playSerial_ = 0;
    std::set<std::string> reported_;  // unknown states and methods, logged once each
};

}  // namespace zb
