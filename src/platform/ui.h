#pragma once
// The UI widget model: a canvas at a 1280x720 reference resolution scaled to the window, rects
// with anchors and pivot, texts, images, sliders, buttons and canvas groups. Drawing lives in
// the front end; hit testing and clicks run in the UI pass of the frame (docs/frame_order.md).
//
// Drawing order, which is also the order of hit testing reversed (UiSystem::canvasesInDrawOrder
// gives it to both): every canvas, nested ones too, by sortOrder, ties in hierarchy order (the
// active scene's, then the kept objects'); inside a canvas, an object draws before its children
// and a child before its later siblings. A nested canvas's subtree is not part of its parent's.
#include "platform/component.h"
#include "platform/engine_system.h"
#include "platform/input.h"
#include "platform/math.h"
#include "platform/reflection.h"
#include "platform/signal.h"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

/// A screen rectangle, origin bottom-left (canvas reference pixels or window pixels, as the
/// function handing it out says).
struct Rect {
    float x = 0, y = 0, width = 0, height = 0;
    bool contains(Vec2 p) const {
        return p.x >= x && p.x <= x + width && p.y >= y && p.y <= y + height;
    }
    Vec2 center() const { return {x + width * 0.5f, y + height * 0.5f}; }
    friend bool operator==(const Rect&, const Rect&) = default;
};

/// The root of a UI tree. Every UI element below it is laid out at the reference resolution.
class Canvas : public Component {
  public:
    static void describe(TypeBuilder<Canvas>& t);
    static constexpr Vec2 kReferenceSize{1280, 720};
    /// Higher orders draw and hit-test on top.
    int sortOrder = 0;
    /// Reference pixels to window pixels: the scale keeps the height (match height).
    static float scaleFor(Vec2 windowSize);
    /// The canvas in reference pixels for a window: 720 high, 720 × aspect wide.
    static Vec2 sizeFor(Vec2 windowSize);
    /// The same for the current window (Input::screenSize()).
    static Vec2 size();
};

/// Placement of a UI element inside its parent's rect (the nearest ancestor with a UiRect, or
/// the canvas). The object's transform plays no part in UI layout.
class UiRect : public Component {
  public:
    static void describe(TypeBuilder<UiRect>& t);
    Vec2 anchorMin{0.5f, 0.5f};
    Vec2 anchorMax{0.5f, 0.5f};
    Vec2 pivot{0.5f, 0.5f};
    /// The pivot's offset from the anchors' reference point, reference pixels.
    Vec2 anchoredPosition;
    /// Size added to the anchors' span (the size itself when both anchors coincide).
    Vec2 sizeDelta{100, 100};
    /// The rect in canvas reference pixels (the canvas fills kReferenceSize scaled to the
    /// window's aspect: width = 720 * aspect), for the current window size.
    Rect canvasRect() const;
    /// The same rect in window pixels, origin bottom-left.
    Rect windowRect() const;
    /// The rect for a given canvas size: the layout rule itself.
    Rect canvasRect(Vec2 canvasSize) const;
    /// The rect of any object in a UI tree, reference pixels: a canvas fills the canvas, an
    /// object with a UiRect has its own rect, any other object fills its parent's rect.
    static Rect canvasRectOf(const SceneObject& o, Vec2 canvasSize);
    static Rect canvasRectOf(const SceneObject& o);
};

enum class TextAlign {
    UpperLeft,
    UpperCenter,
    UpperRight,
    MiddleLeft,
    MiddleCenter,
    MiddleRight,
    LowerLeft,
    LowerCenter,
    LowerRight
};
template <> struct FieldTraits<TextAlign> {
    static void read(const Value& v, TextAlign& out, FieldContext& ctx);
};

class Text : public Component {
  public:
    static void describe(TypeBuilder<Text>& t);
    /// The content; "\n" (or "\r\n") breaks lines.
    std::string text;
    FontRef font; // "DejaVuSans", "DejaVuSans-Bold" ...
    int fontSize = 24;
    Color color = Color::white();
    TextAlign alignment = TextAlign::MiddleCenter;
    /// Markup tags like <b>, <color=#ff0000> are drawn as styling, not as characters.
    bool richText = true;
    /// Whether the text stops pointer input to what lies under it. Off by default, so a label
    /// laid over a button never swallows its presses.
    bool raycastTarget = false;

    /// The lines of the content, split at "\n" with a "\r" before it dropped. Valid while the
    /// text is unchanged.
    std::vector<std::string_view> lines() const;
};

enum class FillMethod { Horizontal, Vertical, Radial };
template <> struct FieldTraits<FillMethod> {
    static void read(const Value& v, FillMethod& out, FieldContext& ctx);
};

/// A float kept within 0..1, also when read from content.
struct UnitFloat {
    float value = 1.0f;
};
template <> struct FieldTraits<UnitFloat> {
    static void read(const Value& v, UnitFloat& out, FieldContext& ctx);
};

class Image : public Component {
  public:
    static void describe(TypeBuilder<Image>& t);
    SpriteRef sprite; // empty: a plain rectangle of color
    Color color = Color::white();
    FillMethod fillMethod = FillMethod::Horizontal;
    /// 0..1, clamped on write.
    float fillAmount() const { return m_fill.value; }
    void setFillAmount(float f) { m_fill.value = clamp01(f); }
    /// Rounded corners, reference pixels.
    float cornerRadius = 0;
    bool preserveAspect = false;
    /// Whether the image stops pointer input to what lies under it.
    bool raycastTarget = true;

  private:
    UnitFloat m_fill;
};

class CanvasGroup : public Component {
  public:
    static void describe(TypeBuilder<CanvasGroup>& t);
    float alpha = 1.0f;
    bool interactable = true;
    bool blocksRaycasts = true;
};

class Button : public Component {
  public:
    static void describe(TypeBuilder<Button>& t);
    bool interactable = true;
    /// Bindings from the scene, called in order on a click.
    std::vector<Binding> onClick;
    Color normalColor = Color::white();
    Color pressedColor{0.78f, 0.78f, 0.78f, 1};
    Color disabledColor{0.6f, 0.6f, 0.6f, 0.5f};
    /// The arrow keys and a controller's pad can move the focus here (off for on-screen
    /// driving controls and the level's top bar, which the same keys drive or skip).
    bool focusable = true;
    /// Esc (or a controller's B) presses it when it is on screen and uncovered: the way back
    /// of a page or panel.
    bool cancel = false;
    /// Where the focus lands first when it comes to a page (else the top-left button).
    bool defaultFocus = false;

    /// Adds a listener from code; listeners run after the scene bindings. It stays until the
    /// returned connection goes, so hold it as long as the wiring should last.
    [[nodiscard]] Connection addListener(std::function<void()> listener);
    void removeAllListeners();
    std::size_t listenerCount() const { return m_listeners.listenerCount(); }
    /// Runs a click in one dispatch scope: the selected object becomes this button's object,
    /// then the scene bindings, then the listeners. Does nothing and returns false when the
    /// button cannot be clicked (see isClickable).
    bool click();
    /// Enabled, on an active object, interactable itself and through every canvas group
    /// above it.
    bool isClickable() const;
    /// A pointer went down on this button and has not been released.
    bool isPressed() const { return m_pressed; }
    /// The tint the front end multiplies the button's image by: disabled, pressed or normal.
    Color tint() const;

  private:
    Signal<> m_listeners;
    bool m_pressed = false;
    friend class UiSystem;
};

/// Clicks every button below it makes: on a canvas (or any ancestor of buttons), with an
/// AudioSource on the same object that plays `clip` once per click.
class ClickSound : public Component {
  public:
    static void describe(TypeBuilder<ClickSound>& t);
    AudioClipRef clip;
    /// Plays the click of the nearest ClickSound above o, if any.
    static void playFor(const SceneObject& o);
};

class Slider : public Component {
  public:
    static void describe(TypeBuilder<Slider>& t);
    float minValue = 0;
    float maxValue = 1;
    /// The value, always within minValue..maxValue (also after the limits change).
    float value() const;
    /// Clamped to minValue..maxValue (and rounded when wholeNumbers is set); listeners hear
    /// of a change.
    void setValue(float v);
    /// value() mapped to 0..1 over the limits (0 when they coincide).
    float normalizedValue() const;
    bool interactable = true;
    bool wholeNumbers = false;
    /// What one press of left or right moves the slider by while a Button on its object has
    /// the focus; 0: a tenth of its range (1 for whole numbers).
    float keyStep = 0;
    /// Called with the new value whenever setValue or a drag changes it, until the returned
    /// connection goes.
    [[nodiscard]] Connection addListener(std::function<void(float)> listener);

  private:
    float m_value = 0;
    Signal<float> m_listeners;
    friend class UiSystem;
};

/// Hit testing of pointer events, clicks and the selected object. One per engine.
class UiSystem : public EngineSystem {
  public:
    UiSystem();
    ~UiSystem() override;
    UiSystem(const UiSystem&) = delete;
    UiSystem& operator=(const UiSystem&) = delete;

    /// The UI system of the running engine, or null.
    static UiSystem* current();
    /// The object of the last pressed button (the selected object), or null.
    SceneObject* selectedObject() const { return m_selected.get(); }
    void setSelectedObject(SceneObject* o) { m_selected = o; }

    /// The topmost object under a window point that takes pointer input (an image or text
    /// with raycastTarget, a button, a slider, or a UI pointer handler), or null.
    static SceneObject* raycast(Vec2 windowPoint);
    /// The active, enabled canvases from the bottom of the drawing order to the top, into out
    /// (cleared first; storage kept between frames allocates nothing). The front end draws in
    /// this order and raycast tests in its reverse, so what is drawn on top takes the press.
    static void canvasesInDrawOrder(std::vector<Canvas*>& out);
    /// The button that a press at a window point reaches: the first button on the topmost
    /// hit object or its ancestors, clickable or not; null when none is there.
    static Button* hitTest(Vec2 windowPoint);
    /// Effective alpha of an element: the product of the enabled canvas groups on it and above
    /// it.
    static float groupAlpha(const SceneObject& o);
    /// Interactable through every enabled canvas group on the object and above it.
    static bool groupInteractable(const SceneObject& o);
    /// Presses the button on an object as a pointer at the centre of its rect would (script
    /// "press"): false when there is no button, it cannot be clicked, or something on top
    /// covers it (a full-screen advert covers everything). why (when given) receives the reason.
    static bool press(SceneObject& o, std::string* why = nullptr);

    /// Delivers this frame's pointer events: pointer handlers, sliders, button presses and
    /// clicks; then the keyboard and controller: arrows or the pad move the focus (left and
    /// right move a focused slider instead), Enter or A presses the focused button, Esc or B a
    /// cancel button. Starts the immediate-mode GUI pass.
    void dispatchUi() override;

    /// The button the keyboard or controller has in focus, or null (a pointer press clears it).
    SceneObject* focusedObject() const { return m_focused.get(); }
    void setFocusedObject(SceneObject* o) { m_focused = o; }
    /// Clickable, and the topmost thing at its centre: a press there would reach it.
    static bool reachable(const Button& b);
    /// Enter or the controller's A went down this frame: a press of what has the focus.
    static bool confirmPressed();
    /// Esc or the controller's B went down this frame: a cancel.
    static bool backPressed();
    /// While held, the keyboard and controller neither move the focus nor press anything (a
    /// page waiting for "press the new key" takes them itself). Pointers still work.
    void holdKeyNavigation(bool held) { m_keysHeld = held; }
    bool keyNavigationHeld() const { return m_keysHeld; }

  private:
    struct PointerState {
        int pointerId;
        Ref<Button> button;
        Ref<Slider> slider;
        Ref<Component> handler; // a UI component that is also a PointerHandler
    };
    PointerState* pointer(int id);
    void dispatch(PointerEvent e);
    void dispatchKeys();
    void moveFocus(Vec2 direction);

    Ref<SceneObject> m_selected;
    Ref<SceneObject> m_focused;
    std::vector<PointerState> m_pointers;
    bool m_keysHeld = false;
};

/// Registers "Canvas", "UiRect", "Text", "Image", "CanvasGroup", "Button", "Slider" and the
/// script command "expect-text PATH TEXT".
void registerUiTypes();

/// Immediate-mode GUI for onGui callbacks, at window pixel rects (origin top-left, as such GUIs
/// are laid out). Calls record draw commands for the front end.
class Gui {
  public:
    /// True on the frame the button is clicked: a pointer went down and came up inside r.
    /// focused: it has the keyboard's and controller's focus, and is drawn with the focus ring.
    static bool button(Rect r, std::string_view label, bool focused = false);
    static void label(Rect r, std::string_view text);
    /// Horizontal slider from lo (left) to hi (right); returns the value, moved by a pointer
    /// held on the slider and always within the range.
    static float horizontalSlider(Rect r, float value, float lo, float hi);

    struct Command {
        enum Kind { Button, Label, Slider } kind;
        Rect rect; // window pixels, origin top-left
        std::string text;
        float value = 0, lo = 0, hi = 1;
        bool pressed = false; // a pointer is held down on this button or slider
        bool focused = false; // a button with the keyboard's and controller's focus
    };
    /// This frame's commands, cleared at the start of each GUI pass.
    static const std::vector<Command>& commands();
    /// Starts a GUI pass: clears the commands and takes this frame's pointer events from
    /// Input. The UI system calls it before the onGui callbacks.
    static void beginPass();
    /// Forgets the commands and held pointers (tests).
    static void reset();
};

// Setters through scene references that may be empty (see setActive in scene_object.h).

inline void setText(const Ref<Text>& text, std::string value) {
    if (Text* t = text.get()) {
        t->text = std::move(value);
    }
}

/// The interactable flag of the button on the referenced object; nothing without one.
inline void setInteractable(const Ref<SceneObject>& object, bool interactable) {
    if (SceneObject* o = object.get()) {
        if (auto* button = o->getComponent<Button>()) {
            button->interactable = interactable;
        }
    }
}

/// The name of the object the current click came from (the selected object), or empty: a
/// choice made by one of several buttons is read from it.
inline std::string pressedName() {
    UiSystem* ui = UiSystem::current();
    SceneObject* o = ui ? ui->selectedObject() : nullptr;
    return o ? o->name() : std::string();
}

} // namespace platform
