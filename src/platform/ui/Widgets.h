#pragma once
// User-interface widgets. UI objects live under an object with a Canvas. The canvas is a screen
// of 1080 x 1920 reference pixels (the window is letterboxed to 9:16, so it always fills it): a
// UI object's local position is in reference pixels from its parent's centre, y up, and its
// RectTransform gives its size. Widgets draw in hierarchy order (later children over earlier).
#include <functional>
#include <string>
#include <vector>

#include "platform/core/Component.h"
#include "platform/core/Reflect.h"

namespace zb {

/// The root of a UI: everything below it is drawn in screen space over the world.
class Canvas : public Component {
    ZB_COMPONENT(Canvas)
public:
    /// Canvases draw in rising order, all over the world.
    int sortingOrder = 0;
    void Reflect(Fields& f) override { f("sortingOrder", sortingOrder); }
};

/// The largest side of a UI object, in reference pixels (the screen is 1080 x 1920): the renderer
/// turns sizes into whole pixels and text wrap widths.
inline constexpr float kMaxUiSize = 100000;
/// The largest font size, in reference pixels: glyphs are rasterized at it.
inline constexpr int kMaxFontSize = 1000;
/// The most columns a grid layout may have (it counts rows and places children by them).
inline constexpr int kMaxLayoutColumns = 1000;

/// The size of a UI object in reference pixels, and its pivot (0..1, centre by default).
class RectTransform : public Component {
    ZB_COMPONENT(RectTransform)
public:
    Vec2 size{100, 100};
    Vec2 pivot{0.5f, 0.5f};
    void Reflect(Fields& f) override {
        f("size", size);
        f("pivot", pivot);
    }
    std::string Validate() const override;
};

enum class TextAlign { Left = 0, Center = 1, Right = 2 };

/// A text label (UTF-8; DejaVu Sans).
class Text : public Component {
    ZB_COMPONENT(Text)
public:
    /// Font size in reference pixels.
    int fontSize = 48;
    Color color = Color::White();
    TextAlign alignment = TextAlign::Center;
    bool bold = false;
    /// Outline colour drawn around the letters (alpha 0: none).
    Color outline{0, 0, 0, 0};

    void Reflect(Fields& f) override {
        f("text", text_);
        f("fontSize", fontSize);
        f("color", color);
        f("alignment", alignment);
        f("bold", bold);
        f("outline", outline);
        // Lets a button set a label from content.
        f.Method("SetText", [this](std::string t) { SetText(std::move(t)); });
    }
    std::string Validate() const override;
    const std::string& text() const { return text_; }
    /// Shows `text`; a headless run reports it as a "text" event.
    void SetText(std::string text);

private:
    std::string text_;
};

enum class FillMethod { None = 0, Horizontal = 1, Vertical = 2, Radial360 = 3 };

/// An image: a sprite stretched over the RectTransform, tinted, optionally partly filled.
class Image : public Component {
    ZB_COMPONENT(Image)
public:
    /// Name of a sprite description in content/sprites (empty: a plain rectangle of `color`).
    std::string sprite;
    Color color = Color::White();
    FillMethod fillMethod = FillMethod::None;
    /// Share shown, 0 to 1: from the left (horizontal), the bottom (vertical) or clockwise
    /// from the top (radial).
    float fillAmount = 1;
    /// Takes pointer presses (and so blocks what lies below it).
    bool raycastTarget = true;

    void Reflect(Fields& f) override {
        f("sprite", sprite);
        f("color", color);
        f("fillMethod", fillMethod);
        f("fillAmount", fillAmount);
        f("raycastTarget", raycastTarget);
    }
};

/// A button: presses on its object's RectTransform; a click is a press and a release on the
/// same button while it is clickable. Looks pressed while held, dimmed while not clickable.
class Button : public Component {
    ZB_COMPONENT(Button)
public:
    /// A call made on click, set in content: a method (declared in a Reflect) of a component on
    /// the target object, with an optional argument.
    struct Call {
        Weak<GameObject> target;
        std::string method;
        /// Passed to a method that takes an argument (a whole number when it reads as one).
        std::string argument;
        void Reflect(Fields& f) {
            f("target", target);
            f("method", method);
            f("argument", argument);
        }
    };

    /// The clickable flag.
    bool interactable = true;
    std::vector<Call> onClick;

    void Reflect(Fields& f) override {
        f("interactable", interactable);
        f("onClick", onClick);
    }
    /// Adds a click handler from code.
    void AddListener(std::function<void()> handler) { listeners_.push_back(std::move(handler)); }
    void RemoveAllListeners() { listeners_.clear(); }
    /// Runs the click: the content calls, then the code handlers; nothing when not clickable.
    void OnClick() override;
    void OnPointerDown(const PointerEvent&) override;
    /// Inside a ScrollRect, a drag beyond a few pixels scrolls it and cancels the click.
    void OnPointerDrag(const PointerEvent&) override;
    void OnPointerUp(const PointerEvent&) override;
    bool pressed() const { return pressed_; }
    /// A mouse pointer rests over the clickable button with no button held (the hover look).
    bool hovered() const;

private:
    std::vector<std::function<void()>> listeners_;
    PointerEvent pressStart_;
    bool pressed_ = false;
    bool scrolling_ = false;
};

/// Arranges the active children of its object in a row, a column or a grid (reference pixels).
/// A column or a grid grows the height of its RectTransform to hold all its children.
class LayoutGroup : public Component {
    ZB_COMPONENT(LayoutGroup)
public:
    enum class Kind { Horizontal = 0, Vertical = 1, Grid = 2 };
    Kind kind = Kind::Vertical;
    float spacing = 10;
    /// Grid cells, reference pixels.
    Vec2 cellSize{200, 200};
    /// Grid columns (0: as many as fit the width).
    int columns = 0;
    /// Padding from the top left corner of the RectTransform.
    Vec2 padding{0, 0};

    void Reflect(Fields& f) override {
        f("kind", kind);
        f("spacing", spacing);
        f("cellSize", cellSize);
        f("columns", columns);
        f("padding", padding);
    }
    /// Places the children now (also done every frame).
    void Arrange();
    void Update() override { Arrange(); }
    std::string Validate() const override;
};

/// A scrolling area: drags move `content` vertically (or horizontally) within bounds; what lies
/// outside the area is clipped.
class ScrollRect : public Component {
    ZB_COMPONENT(ScrollRect)
public:
    Weak<GameObject> content;
    bool vertical = true;
    bool horizontal = false;
    void Reflect(Fields& f) override {
        f("content", content);
        f("vertical", vertical);
        f("horizontal", horizontal);
    }
    void OnPointerDown(const PointerEvent& e) override;
    void OnPointerDrag(const PointerEvent& e) override;

private:
    Vec2 last_;
};

}  // namespace zb
