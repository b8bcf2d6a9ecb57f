/*
 * Plays named animation states on a game object: keyed tracks that move, tint or toggle it and its
 * descendants, and timed events that call methods on it. Animation files are parsed strictly,
 * where one bad entry refuses the whole set, and the outcome is cached by path. Play picks a state
 * and shows its first frame at once; Update then advances the clock, applies the sampled tracks
 * and finally fires the events the step passed. An event may itself call Play, so the code that
 * fires events watches a serial number and stops once the state has been replaced.
 */
#include "platform/ui/Animator.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>

#include "platform/core/ContentJson.h"
#include "platform/core/Engine.h"
#include "platform/core/Events.h"
#include "platform/core/Log.h"
#include "platform/render/SpriteRenderer.h"
#include "platform/ui/Widgets.h"

namespace zb {

namespace {

// The longest real frame an unscaled clock takes in one step, as the engine caps game time.
constexpr double kMaxUnscaledStep = 0.1;
// A looping state shorter than a frame would otherwise fire its events without end.
constexpr int kMaxLoopRoundsPerFrame = 64;
// Every frame a state's tracks are applied and its events checked, on each loop round that the
// frame passed: the counts are bounded well above the shipped animations (192 tracks, 1 event).
constexpr std::size_t kMaxTracksPerState = 1024;
constexpr std::size_t kMaxEventsPerState = 256;

using Property = AnimationTrack::Property;

std::optional<Property> ParseProperty(const std::string& name) {
    static const std::map<std::string, Property> kNames = {
        {"position", Property::Position}, {"scale", Property::Scale}, {"rotation", Property::Rotation},
        {"color", Property::Color},       {"alpha", Property::Alpha}, {"active", Property::Active}};
    auto it = kNames.find(name);
    if (it == kNames.end()) return std::nullopt;
    return it->second;
}

bool ParseKeyValue(const nlohmann::json& j, AnimationTrack& track, std::array<float, 4>& out, std::string& error) {
    // Each property shares this four-number form; slots a property does not use stay 0.
    out = {0, 0, 0, 0};
    switch (track.property) {
        case Property::Position:
        case Property::Scale: {
            if (!j.is_array() || j.size() < 2 || j.size() > 3) {
                error = "expected [x, y] or [x, y, z]";
                return false;
            }
            for (size_t i = 0; i < j.size(); ++i) {
                // Checked as a double first, so a number too large for a float is refused before
                // it is narrowed.
                if (!j[i].is_number() || !FitsFloat(j[i].get<double>())) {
                    error = "expected numbers within the range of a float";
                    return false;
                }
                out[i] = j[i].get<float>();
            }
            // Set for the whole track by any one key. With keys [1, 2] and [3, 4, 5] the z value
            // runs from 0 to 5, as the shorter key has 0 there.
            if (j.size() == 3) track.hasZ = true;
            return true;
        }
        case Property::Rotation:
        case Property::Alpha:
            if (!j.is_number() || !FitsFloat(j.get<double>())) {
                error = "expected a number within the range of a float";
                return false;
            }
            out[0] = j.get<float>();
            return true;
        case Property::Color: {
            Color c;
            if (!ReadColor(j, c, error)) return false;
            out = {c.r, c.g, c.b, c.a};
            return true;
        }
        case Property::Active:
            // Stored as 1 or 0, which Apply turns back into a flag by testing for non-zero.
            if (j.is_boolean()) out[0] = j.get<bool>() ? 1.0f : 0.0f;
            else if (j.is_number()) out[0] = j.get<double>() != 0 ? 1.0f : 0.0f;
            else {
                error = "expected true or false";
                return false;
            }
            return true;
    }
    return false;
}

bool ParseTrack(const nlohmann::json& j, AnimationTrack& track, std::string& error) {
    if (!j.is_object()) {
        error = "expected an object";
        return false;
    }
    // Without a path the track acts on the animator's own object.
    if (auto it = j.find("path"); it != j.end()) {
        if (!it->is_string()) {
            error = "path: expected a text";
            return false;
        }
        track.path = it->get<std::string>();
    }
    auto prop = j.find("property");
    // Must be settled before the keys are read, because ParseKeyValue chooses the expected shape
    // by it.
    if (prop == j.end() || !prop->is_string()) {
        error = "property: expected a text";
        return false;
    }
    auto parsed = ParseProperty(prop->get<std::string>());
    if (!parsed) {
        error = "unknown property " + prop->get<std::string>();
        return false;
    }
    track.property = *parsed;
    auto keys = j.find("keys");
    // At least one key is required; Sample reads the first value without checking for an empty
    // track.
    if (keys == j.end() || !keys->is_array() || keys->empty()) {
        error = "keys: expected a list of [time, value]";
        return false;
    }
    // Times and values are sorted as pairs and split afterwards, so that equal indexes in the two
    // lists still belong together.
    std::vector<std::pair<double, std::array<float, 4>>> parsedKeys;
    for (size_t i = 0; i < keys->size(); ++i) {
        const auto& key = (*keys)[i];
        std::string why;
        if (!key.is_array() || key.size() != 2 || !key[0].is_number()) why = "expected [time, value]";
        else if (key[0].get<double>() < 0 || !std::isfinite(key[0].get<double>())) why = "negative time";
        std::array<float, 4> value{};
        // Only reached with a well-formed pair, since key[1] relies on the two-element check
        // above.
        if (why.empty()) ParseKeyValue(key[1], track, value, why);
        if (!why.empty()) {
            error = "key " + std::to_string(i) + ": " + why;
            return false;
        }
        parsedKeys.emplace_back(key[0].get<double>(), value);
    }
    // Stable, so keys at the same time keep their file order and can form a jump: with A and then
    // B both at 1, the value runs towards A before 1 and is B from 1 on.
    std::stable_sort(parsedKeys.begin(), parsedKeys.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    for (auto& [t, v] : parsedKeys) {
        track.times.push_back(t);
        track.values.push_back(v);
    }
    return true;
}

bool ParseState(const nlohmann::json& j, AnimationState& state, std::string& error) {
    if (!j.is_object()) {
        error = "expected an object";
        return false;
    }
    if (auto it = j.find("length"); it != j.end()) {
        if (!it->is_number() || it->get<double>() < 0 || !std::isfinite(it->get<double>())) {
            error = "length: expected a number of seconds, 0 or more";
            return false;
        }
        state.length = it->get<double>();
    }
    if (auto it = j.find("loop"); it != j.end()) {
        if (!it->is_boolean()) {
            error = "loop: expected true or false";
            return false;
        }
        state.loop = it->get<bool>();
    }
    if (auto it = j.find("tracks"); it != j.end()) {
        if (!it->is_array()) {
            error = "tracks: expected a list";
            return false;
        }
        if (it->size() > kMaxTracksPerState) {
            error = "tracks: more than " + std::to_string(kMaxTracksPerState);
            return false;
        }
        for (size_t i = 0; i < it->size(); ++i) {
            AnimationTrack track;
            if (!ParseTrack((*it)[i], track, error)) {
                // Each level puts its position in front, giving messages such as: state "open":
                // track 2: key 0: negative time.
                error = "track " + std::to_string(i) + ": " + error;
                return false;
            }
            state.tracks.push_back(std::move(track));
        }
    }
    if (auto it = j.find("events"); it != j.end()) {
        if (!it->is_array()) {
            error = "events: expected a list";
            return false;
        }
        if (it->size() > kMaxEventsPerState) {
            error = "events: more than " + std::to_string(kMaxEventsPerState);
            return false;
        }
        for (size_t i = 0; i < it->size(); ++i) {
            const auto& e = (*it)[i];
            AnimationEvent event;
            // For anything but an object, end() is only a placeholder; the is_object test below
            // comes first and stops the rest from being evaluated.
            auto time = e.is_object() ? e.find("time") : e.end();
            auto method = e.is_object() ? e.find("method") : e.end();
            if (!e.is_object() || time == e.end() || !time->is_number() || time->get<double>() < 0 ||
                method == e.end() || !method->is_string() || method->get<std::string>().empty()) {
                error = "event " + std::to_string(i) + ": expected {\"time\": seconds, \"method\": name}";
                return false;
            }
            event.time = time->get<double>();
            event.method = method->get<std::string>();
            if (auto arg = e.find("argument"); arg != e.end()) {
                if (arg->is_string()) {
                    // As buttons do: a whole number written as text is passed as a number.
                    const std::string& text = arg->get_ref<const std::string&>();
                    char* end = nullptr;
                    // strtol stops at the first character that is not part of a number, so
                    // reaching the terminator means the whole text was one: "12" becomes the
                    // number 12, while "12a" stays text.
                    long value = std::strtol(text.c_str(), &end, 10);
                    // Tested first, because strtol also ends on the terminator for an empty text
                    // and would make it 0.
                    if (text.empty()) event.argument = nullptr;
                    else if (end && *end == '\0') event.argument = static_cast<int>(value);
                    else event.argument = text;
                } else if (arg->is_number_integer() || arg->is_null()) {
                    event.argument = *arg;
                } else {
                    error = "event " + std::to_string(i) + ": argument: expected a text or a whole number";
                    return false;
                }
            }
            state.events.push_back(std::move(event));
        }
        // Events due in the same step are called in list order, so they must be in time order;
        // equal times keep the file's order.
        std::stable_sort(state.events.begin(), state.events.end(),
                         [](const AnimationEvent& a, const AnimationEvent& b) { return a.time < b.time; });
    }
    return true;
}

// Names come from scenes and templates; they must stay inside the animations folder.
bool IsPlainName(const std::string& name) {
    // "menu/button" passes, while "/menu", "../menu", "menu//button" and names with a backslash
    // are refused.
    if (name.empty() || name.front() == '/' || name.find('\\') != std::string::npos) return false;
    std::stringstream parts(name);
    std::string part;
    while (std::getline(parts, part, '/'))
        if (part.empty() || part == "." || part == "..") return false;
    return true;
}

// Keyed by the full file path. A null entry records a load that failed.
std::map<std::string, std::shared_ptr<const AnimationSet>>& Cache() {
    static std::map<std::string, std::shared_ptr<const AnimationSet>> cache;
    return cache;
}

std::array<float, 4> Sample(const AnimationTrack& track, double t) {
    // Finds the first key later than `t`. Before the first key the first value holds, and from the
    // last key on the last value holds.
    auto after = std::upper_bound(track.times.begin(), track.times.end(), t);
    if (after == track.times.begin()) return track.values.front();
    size_t hi = static_cast<size_t>(after - track.times.begin());
    // An active flag is not blended; it keeps the earlier key's value until the next key is
    // reached.
    if (hi == track.times.size() || track.property == Property::Active) return track.values[hi - 1];
    size_t lo = hi - 1;
    double span = track.times[hi] - track.times[lo];
    float f = span > 0 ? static_cast<float>((t - track.times[lo]) / span) : 1.0f;
    std::array<float, 4> v{};
    // Blends in a straight line: with 0 at second 0 and 10 at second 2, t = 0.5 gives f = 0.25 and
    // the value 2.5.
    for (size_t i = 0; i < 4; ++i) v[i] = track.values[lo][i] + (track.values[hi][i] - track.values[lo][i]) * f;
    return v;
}

// An object may carry several of these components, and all those present are changed; one with
// none of them is passed over silently.
template <class F>
void ForEachColour(GameObject& target, F&& fn) {
    if (auto* s = target.GetComponent<SpriteRenderer>()) fn(s->color);
    if (auto* i = target.GetComponent<Image>()) fn(i->color);
    if (auto* t = target.GetComponent<Text>()) fn(t->color);
}

}  // namespace

// The result points into the set, so it is valid only while the set is kept alive.
const AnimationState* AnimationSet::Find(std::string_view name) const {
    for (auto& [n, s] : states)
        if (n == name) return &s;
    return nullptr;
}

std::optional<AnimationSet> ParseAnimationSet(const nlohmann::json& json, std::string& error) {
    if (!json.is_object()) {
        error = "expected an object with \"states\"";
        return std::nullopt;
    }
    auto states = json.find("states");
    if (states == json.end() || !states->is_object()) {
        error = "states: expected an object of named states";
        return std::nullopt;
    }
    AnimationSet set;
    for (auto& [name, j] : states->items()) {
        AnimationState state;
        if (!ParseState(j, state, error)) {
            error = "state \"" + name + "\": " + error;
            return std::nullopt;
        }
        set.states.emplace_back(name, std::move(state));
    }
    return set;
}

std::shared_ptr<const AnimationSet> Animator::LoadSet(const std::filesystem::path& contentRoot,
                                                      const std::string& name) {
    std::filesystem::path file = contentRoot / "animations" / (name + ".json");
    std::string key = file.string();
    auto& cache = Cache();
    // This may return null for an earlier failure, so a broken file is read and logged once and
    // not on each request.
    if (auto it = cache.find(key); it != cache.end()) return it->second;

    std::string error;
    std::shared_ptr<const AnimationSet> result;
    // Checked before the file is opened, so a name that would lead outside the folder is never
    // read.
    if (!IsPlainName(name)) {
        error = "the name is not a plain content name";
    } else if (auto json = ReadContentJson(file, error)) {
        if (auto set = ParseAnimationSet(*json, error)) result = std::make_shared<const AnimationSet>(std::move(*set));
    }
    if (!result) Log::Error("animation '" + name + "' (" + file.string() + "): " + error);
    cache.emplace(key, result);
    return result;
}

// Sets are shared pointers, so an animator that already holds one keeps it; only later loads read
// the files again.
void Animator::ClearCache() { Cache().clear(); }

void Animator::Start() {
    // A state chosen before Start ran is kept and not replaced by the default.
    if (!defaultState.empty() && current_.empty()) Play(defaultState);
}

// Restarts the unscaled clock here, so time spent disabled is not taken as one large step.
void Animator::OnEnable() { lastUnscaled_ = Engine::Current().unscaledTime(); }

void Animator::Play(const std::string& state) {
    if (!controller.empty() && !set_) set_ = LoadSet(Engine::Current().config().contentRoot, controller);
    const AnimationState* found = set_ ? set_->Find(state) : nullptr;
    // An unknown state leaves the current one running. With no set at all, Play carries on: the
    // name is recorded and the clock runs, but there are no tracks or events.
    if (set_ && !found) {
        // insert reports true only the first time, which limits each message to one log line.
        if (reported_.insert("state " + state).second)
            Log::Error("animator " + Engine::PathOf(gameObject()) + ": no state \"" + state + "\" in animation '" +
                       controller + "'");
        return;
    }
    current_ = state;
    state_ = found;
    stateTime_ = 0;
    finished_ = false;
    // Raised even when the same state is played again, so FireEvents can notice a restart that the
    // state pointer would not show.
    ++playSerial_;
    lastUnscaled_ = Engine::Current().unscaledTime();
    Events::Emit({{"event", "anim"}, {"object", Engine::PathOf(gameObject())}, {"state", state}});
    // Shows the first frame now instead of leaving the old pose until the next Update.
    Apply(0);
}

bool Animator::playing() const {
    if (!state_) return false;
    if (state_->loop) return true;
    return stateTime_ < state_->length;
}

// Turns the running clock into a time within the state. At 2.5 with length 1, a looping state
// gives 0.5 and any other gives 1; a length of 0 gives 0.
double Animator::LocalTime(double t) const {
    if (!state_ || state_->length <= 0) return 0;
    if (state_->loop) return std::fmod(t, state_->length);
    return std::min(t, state_->length);
}

void Animator::Update() {
    auto& engine = Engine::Current();
    double dt = engine.deltaTime();
    if (unscaledTime) {
        // After a stall of 3 seconds the animation moves on by 0.1 only; the rest is dropped, as
        // `lastUnscaled_` catches up fully.
        dt = std::clamp(engine.unscaledTime() - lastUnscaled_, 0.0, kMaxUnscaledStep);
        lastUnscaled_ = engine.unscaledTime();
    }
    if (!state_) {
        stateTime_ += dt * speed;
        return;
    }
    if (finished_) return;
    double from = stateTime_;
    stateTime_ += dt * speed;
    // Applied before the events, so the methods they call see the object in this frame's pose.
    Apply(LocalTime(stateTime_));
    // Set before the events fire: one of them may call Play, which clears the flag, and setting it
    // afterwards would end the new state at once.
    if (!state_->loop && stateTime_ >= state_->length) finished_ = true;
    FireEvents(from, stateTime_);
}

void Animator::FireEvents(double from, double to) {
    // A step of zero, as when time is stopped, fires nothing. An event at 0 then waits for the
    // first step that moves forward.
    if (!state_ || state_->events.empty() || to <= from) return;
    const AnimationState* state = state_;
    std::uint64_t serial = playSerial_;
    // An event fires when the clock passes its time: in (from, to], and at 0 on the first step.
    auto due = [&](double t) { return (t > from || (from == 0 && t == 0)) && t <= to; };
    if (!state->loop || state->length <= 0) {
        for (const auto& e : state->events) {
            if (!due(e.time)) continue;
            CallEvent(e);
            // Returns at once, since the remaining events and times belong to the state that was
            // replaced.
            if (serial != playSerial_) return;  // the event played another state
        }
        return;
    }
    double len = state->length;
    // The clock of a looping state keeps growing, so each loop round is checked separately. With
    // length 1 and a step from 0.9 to 2.1, rounds 0 to 2 place an event at 0.5 on 0.5, 1.5 and
    // 2.5, and only 1.5 fires.
    long first = static_cast<long>(std::floor(from / len));
    long last = static_cast<long>(std::floor(to / len));
    // When too many rounds passed, the oldest are skipped and the latest are kept.
    if (last - first > kMaxLoopRoundsPerFrame) first = last - kMaxLoopRoundsPerFrame;
    for (long round = first; round <= last; ++round) {
        for (const auto& e : state->events) {
            // An event beyond the length is never reached within a round; without this test, one
            // at 1.5 in a state of length 1 would fire during the next round.
            if (e.time > len) continue;
            if (!due(e.time + static_cast<double>(round) * len)) continue;
            CallEvent(e);
            if (serial != playSerial_) return;
        }
    }
}

void Animator::CallEvent(const AnimationEvent& e) {
    if (CallMethod(gameObject(), e.method, e.argument)) return;
    if (reported_.insert("method " + e.method).second)
        Log::Error("animator " + Engine::PathOf(gameObject()) + ": state \"" + current_ + "\" calls " + e.method +
                   ", which no component of the object has");
}

void Animator::Apply(double t) {
    if (!state_) return;
    // Tracks are applied in file order, so a later one wins: an alpha track after a colour track
    // replaces the alpha that the colour set.
    for (const AnimationTrack& track : state_->tracks) {
        GameObject* target = &gameObject();
        if (!track.path.empty()) {
            // Looked up on each call and not stored, so a child added or removed while the state
            // plays is taken into account.
            Transform* found = transform().Find(track.path);
            if (!found) {
                if (reported_.insert("path " + track.path).second)
                    Log::Error("animator " + Engine::PathOf(gameObject()) + ": state \"" + current_ +
                               "\" animates " + track.path + ", which the object does not have");
                // Only this track is skipped; the others still apply.
                continue;
            }
            target = &found->gameObject();
        }
        std::array<float, 4> v = Sample(track, t);
        Transform& tr = target->transform();
        switch (track.property) {
            case Property::Position:
                // A track without z leaves the object's own depth as it is.
                tr.localPosition = {v[0], v[1], track.hasZ ? v[2] : tr.localPosition.z};
                break;
            case Property::Scale:
                tr.localScale = {v[0], v[1], track.hasZ ? v[2] : tr.localScale.z};
                break;
            case Property::Rotation: tr.localEulerAngles.z = v[0]; break;
            case Property::Color:
                ForEachColour(*target, [&](Color& c) { c = {v[0], v[1], v[2], v[3]}; });
                break;
            case Property::Alpha:
                ForEachColour(*target, [&](Color& c) { c.a = v[0]; });
                break;
            case Property::Active: {
                bool on = v[0] != 0;
                // SetActive is called only on a real change, not on each frame for which the flag
                // holds.
                if (target->activeSelf() != on) target->SetActive(on);
                break;
            }
        }
    }
}

}  // namespace zb
