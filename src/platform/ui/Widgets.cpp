#include "platform/ui/Widgets.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>

#include "platform/core/Engine.h"
#include "platform/core/Events.h"
#include "platform/core/Log.h"

namespace zb {

void Text::SetText(std::string text) {
    text_ = std::move(text);
    Events::Emit({{"event", "text"}, {"object", Engine::PathOf(gameObject())}, {"text", text_}});
}

namespace {
nlohmann::json ArgumentJson(const std::string& argument) {
    if (argument.empty()) return nullptr;
    char* end = nullptr;
    long value = std::strtol(argument.c_str(), &end, 10);
    if (end && *end == '\0') return static_cast<int>(value);
    return argument;
}
}  // namespace

std::string RectTransform::Validate() const {
    if (!(std::fabs(size.x) <= kMaxUiSize && std::fabs(size.y) <= kMaxUiSize))
        return "size must be at most " + std::to_string(static_cast<int>(kMaxUiSize)) + " reference pixels a side";
    return {};
}

std::string LayoutGroup::Validate() const {
    for (float v : {spacing, cellSize.x, cellSize.y, padding.x, padding.y})
        if (!(std::fabs(v) <= kMaxUiSize))
            return "spacing, cellSize and padding must be at most " + std::to_string(static_cast<int>(kMaxUiSize)) +
                   " reference pixels";
    if (columns < 0 || columns > kMaxLayoutColumns) return "columns must be from 0 to " + std::to_string(kMaxLayoutColumns);
    return {};
}

std::string Text::Validate() const {
    if (fontSize < 1 || fontSize > kMaxFontSize) return "fontSize must be from 1 to " + std::to_string(kMaxFontSize);
    return {};
}

void Button::OnClick() {
    if (!interactable) return;
    Events::Emit({{"event", "click"}, {"path", Engine::PathOf(gameObject())}});
    // Copies: a handler may load a scene or change this button's handlers.
    std::vector<Call> calls = onClick;
    for (const Call& call : calls) {
        // A target removed since it was set is skipped instead of touched.
        GameObject* target = call.target;
        if (!target || target->destroyed()) {
            if (call.target.gone() || target) Log::Error("button " + Engine::PathOf(gameObject()) + ": its target is gone");
            continue;
        }
        if (!CallMethod(*target, call.method, ArgumentJson(call.argument))) Log::Error("button " + Engine::PathOf(gameObject()) + ": no method " + call.method + " on " +
                               Engine::PathOf(*target));
    }
    auto handlers = listeners_;
    for (auto& h : handlers) h();
}

namespace {
/// Screen pixels a press on a button inside a scrolling area may move before it becomes a scroll.
constexpr float kScrollThreshold = 20;

ScrollRect* ScrollAbove(const GameObject& o) {
    for (Transform* t = o.transform().parent(); t; t = t->parent())
        if (auto* s = t->gameObject().GetComponent<ScrollRect>(); s && s->enabled) return s;
    return nullptr;
}
}  // namespace

bool Button::hovered() const {
    return interactable && !pressed_ && Engine::Exists() && Engine::Current().hoveredObject() == &gameObject();
}

void Button::OnPointerDown(const PointerEvent& e) {
    pressed_ = interactable;
    pressStart_ = e;
    scrolling_ = false;
}

void Button::OnPointerDrag(const PointerEvent& e) {
    // A drag that starts on a button of a scrolling list scrolls the list instead of clicking.
    ScrollRect* scroll = ScrollAbove(gameObject());
    if (!scroll) return;
    if (!scrolling_) {
        if ((e.screen - pressStart_.screen).Length() < kScrollThreshold) return;
        scrolling_ = true;
        pressed_ = false;
        scroll->OnPointerDown(pressStart_);
    }
    scroll->OnPointerDrag(e);
}

void Button::OnPointerUp(const PointerEvent&) {
    bool wasPressed = pressed_;
    pressed_ = false;
    scrolling_ = false;
    if (!wasPressed || !interactable) return;
    // A click needs the release over the same button.
    auto& engine = Engine::Current();
    if (engine.HitTest(engine.input().pointer) == &gameObject()) OnClick();
}

void LayoutGroup::Arrange() {
    auto* rect = gameObject().GetComponent<RectTransform>();
    std::vector<Transform*> items;
    for (Transform* c : transform().children())
        if (c->gameObject().activeSelf()) items.push_back(c);
    auto sizeOf = [&](Transform* t) {
        auto* r = t->gameObject().GetComponent<RectTransform>();
        return r ? r->size : cellSize;
    };
    int cols = std::min(columns, kMaxLayoutColumns);
    if (kind == Kind::Grid && cols <= 0) {
        // As many as fit, worked out in double and clamped before it becomes an int: a cell of no
        // width (or a spacing that cancels it) would divide by zero.
        double width = rect ? rect->size.x : 1080;
        double step = static_cast<double>(cellSize.x) + spacing;
        double fit = step > 0 ? std::floor((width - 2.0 * padding.x + spacing) / step) : 1;
        cols = static_cast<int>(std::clamp(fit, 1.0, static_cast<double>(kMaxLayoutColumns)));
    }
    // A column or a grid grows its own height to hold its children (the content of a scrolling
    // list), before anything is placed, so that nothing moves between the first frames.
    if (rect && kind != Kind::Horizontal && !items.empty()) {
        float needed = 2 * padding.y;
        if (kind == Kind::Vertical) {
            for (Transform* t : items) needed += sizeOf(t).y;
            needed += spacing * static_cast<float>(items.size() - 1);
        } else {
            int rows = (static_cast<int>(items.size()) + cols - 1) / cols;
            needed += rows * cellSize.y + (rows - 1) * spacing;
        }
        rect->size.y = std::max(rect->size.y, needed);
    }
    Vec2 area = rect ? rect->size : Vec2{1080, 1920};
    float left = -area.x * 0.5f + padding.x;
    float top = area.y * 0.5f - padding.y;
    float cursor = 0;
    for (size_t i = 0; i < items.size(); ++i) {
        Transform* t = items[i];
        Vec2 size = sizeOf(t);
        Vec3 p = t->localPosition;
        switch (kind) {
            case Kind::Horizontal:
                p.x = left + cursor + size.x * 0.5f;
                p.y = 0;
                cursor += size.x + spacing;
                break;
            case Kind::Vertical:
                p.x = 0;
                p.y = top - cursor - size.y * 0.5f;
                cursor += size.y + spacing;
                break;
            case Kind::Grid: {
                int col = static_cast<int>(i) % cols, row = static_cast<int>(i) / cols;
                float rowWidth = cols * cellSize.x + (cols - 1) * spacing;
                p.x = -rowWidth * 0.5f + col * (cellSize.x + spacing) + cellSize.x * 0.5f;
                p.y = top - row * (cellSize.y + spacing) - cellSize.y * 0.5f;
                break;
            }
        }
        t->localPosition = p;
    }
}

void ScrollRect::OnPointerDown(const PointerEvent& e) { last_ = e.screen; }

void ScrollRect::OnPointerDrag(const PointerEvent& e) {
    if (!content) return;
    const auto& c = Engine::Current().config();
    float toReference = 1920.0f / static_cast<float>(c.screenHeight);
    Vec2 d = (e.screen - last_) * toReference;
    last_ = e.screen;
    Vec3& p = content->transform().localPosition;
    if (vertical) p.y -= d.y;  // screen y grows downwards
    if (horizontal) p.x += d.x;
    auto* area = gameObject().GetComponent<RectTransform>();
    auto* inner = content->GetComponent<RectTransform>();
    if (area && inner && vertical) {
        float slack = std::max(0.0f, inner->size.y - area->size.y);
        float top = (area->size.y - inner->size.y) * 0.5f;  // content top aligned with the area top
        p.y = std::clamp(p.y, top, top + slack);
    }
}

}  // namespace zb
