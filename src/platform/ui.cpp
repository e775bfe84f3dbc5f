/*
 * Lays out UI rectangles, finds what lies under a pointer and turns pointer, key and gamepad input
 * into clicks, slider changes and focus moves. Once a frame's events are read, dispatchUi passes
 * them to dispatch, which raycasts the canvases from the topmost down, bubbles the hit up to a
 * button, slider or handler and remembers it per pointer until the release. Keys come after the
 * pointers and work through the focused button. Callbacks may change or unload the UI, so what is
 * needed after one is copied or held through a Ref. Layout is in canvas units, input in window
 * units.
 */
#include "platform/ui.h"

#include "platform/ads.h"
#include "platform/audio.h"
#include "platform/dispatch.h"
#include "platform/engine.h"
#include "platform/save_notice.h"
#include "platform/scene.h"
#include "platform/script.h"
#include "platform/tween.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>

namespace platform {
namespace {

// The system that current() returns; null while none exists.
UiSystem* g_ui = nullptr;

// Matches a string against names and casts its index to E, so the names must stand in the order of
// the enumerators. On a wrong kind or an unknown name it reports an error through ctx and leaves
// out as it was.
template <class E, std::size_t N>
void readEnum(const Value& v, E& out, FieldContext& ctx,
              const std::array<std::string_view, N>& names, const char* what) {
    if (!v.isString()) {
        return ctx.error(std::string("expected a ") + what + " name, found " + v.kindName());
    }
    for (std::size_t i = 0; i < N; ++i) {
        if (names[i] == v.asString()) {
            out = static_cast<E>(i);
            return;
        }
    }
    std::string known;
    for (std::string_view n : names) {
        known += known.empty() ? "" : ", ";
        known += n;
    }
    ctx.error("unknown " + std::string(what) + " '" + v.asString() + "' (one of " + known + ")");
}

// Tests the component's own enabled flag, not whether its object is active; hitNode has already
// dropped inactive objects by the time a hit is bubbled.
template <class T> T* enabledComponent(const SceneObject& o) {
    for (auto& c : o.components()) {
        if (auto* t = dynamic_cast<T*>(c.get()); t && c->enabled()) {
            return t;
        }
    }
    return nullptr;
}

Component* enabledPointerHandler(const SceneObject& o) {
    for (auto& c : o.components()) {
        if (c->enabled() && dynamic_cast<PointerHandler*>(c.get())) {
            return c.get();
        }
    }
    return nullptr;
}

/// The first enabled component of type T on o or an ancestor inside the UI tree.
template <class T> T* bubble(SceneObject* o) {
    // A null o skips the loop and gives null, so callers can pass the result of a raycast without
    // testing it. The nearest enabled T wins even if it cannot be used: a press on a button that
    // is not interactable does not fall through to a button around it.
    for (; o; o = o->parent()) {
        if (T* t = enabledComponent<T>(*o)) {
            return t;
        }
        // The canvas object itself is searched before the walk stops, so a component placed beside
        // the Canvas is still found.
        if (o->getComponent<Canvas>()) {
            break;
        }
    }
    return nullptr;
}

// The same walk as bubble, but it returns the Component, which a Ref can hold and deliver can test
// for being active.
Component* bubbleHandler(SceneObject* o) {
    for (; o; o = o->parent()) {
        if (Component* c = enabledPointerHandler(*o)) {
            return c;
        }
        if (o->getComponent<Canvas>()) {
            break;
        }
    }
    return nullptr;
}

// Tells whether an object stops the pointer. Images and texts do so by their raycastTarget flag;
// an enabled button, slider or handler does so without any graphic. Whether a button is
// interactable is not asked, so a greyed-out one still shields what lies under it.
bool takesPointer(const SceneObject& o) {
    if (Image* i = enabledComponent<Image>(o); i && i->raycastTarget) {
        return true;
    }
    for (auto& c : o.components()) {
        if (!c->enabled()) {
            continue;
        }
        if (auto* t = dynamic_cast<Text*>(c.get()); t && t->raycastTarget) {
            return true;
        }
        if (dynamic_cast<Button*>(c.get()) || dynamic_cast<Slider*>(c.get()) ||
            dynamic_cast<PointerHandler*>(c.get())) {
            return true;
        }
    }
    return false;
}

// Depth-first search for the topmost object at p, in canvas units. Children are tried before their
// parent and the last child first, the reverse of the drawing order. A child is tried even when p
// is outside its parent's rectangle, as parents do not clip.
SceneObject* hitNode(SceneObject& o, Vec2 p, Vec2 canvasSize, bool blocks, bool isRoot) {
    if (!o.activeInHierarchy() || (!isRoot && o.getComponent<Canvas>())) {
        return nullptr; // a nested canvas is tested in its own place in the drawing order
    }
    for (auto& c : o.components()) {
        if (auto* g = dynamic_cast<CanvasGroup*>(c.get()); g && g->enabled()) {
            // Once a group lets presses through, blocks stays false for everything below it; a
            // nested group that blocks cannot turn it back on.
            blocks = blocks && g->blocksRaycasts;
        }
    }
    const auto& kids = o.children();
    for (auto it = kids.rbegin(); it != kids.rend(); ++it) {
        if (SceneObject* hit = hitNode(**it, p, canvasSize, blocks, false)) {
            return hit;
        }
    }
    if (blocks && takesPointer(o) && UiRect::canvasRectOf(o, canvasSize).contains(p)) {
        return &o;
    }
    return nullptr;
}

/// A group above a nested canvas that lets presses through does so for the canvas too.
bool ancestorsBlock(const SceneObject& o) {
    // Needed because hitNode starts at the canvas and so does not see the groups above it.
    for (const SceneObject* a = o.parent(); a; a = a->parent()) {
        for (auto& c : a->components()) {
            if (auto* g = dynamic_cast<CanvasGroup*>(c.get());
                g && g->enabled() && !g->blocksRaycasts) {
                return false;
            }
        }
    }
    return true;
}

/// The buttons drawn as part of a canvas's own tree (not those of canvases nested in it).
void collectButtons(const SceneObject& o, bool isRoot, std::vector<Button*>& out) {
    if (!isRoot && o.getComponent<Canvas>()) {
        return;
    }
    for (auto& c : o.components()) {
        if (auto* b = dynamic_cast<Button*>(c.get())) {
            out.push_back(b);
        }
    }
    for (auto& child : o.children()) {
        collectButtons(*child, false, out);
    }
}

// Visits the active scene's roots, then the kept scene's. At equal sort orders the kept scene's
// canvases therefore come later in the drawing order and are hit first. Without an engine f is not
// called, and searches built on this find nothing.
template <class F> void forEachLiveRoot(F f) {
    if (!Engine::exists()) {
        return;
    }
    Engine& e = Engine::current();
    for (auto& r : e.activeScene().roots()) {
        f(*r);
    }
    for (auto& r : e.keptScene().roots()) {
        f(*r);
    }
}

std::vector<Canvas*> canvasesInOrder() {
    std::vector<Canvas*> out;
    UiSystem::canvasesInDrawOrder(out);
    return out;
}

// Collects the enabled handlers outside any canvas, which hear every pointer event wherever it
// lands. They are gathered as Refs before the first is called, since a handler may destroy
// another.
void collectGlobalHandlers(SceneObject& o, std::vector<Ref<Component>>& out) {
    if (!o.activeInHierarchy() || o.getComponent<Canvas>()) {
        return; // handlers in a UI tree hear only the pointers pressed on them
    }
    for (auto& c : o.components()) {
        if (c->enabled() && dynamic_cast<PointerHandler*>(c.get())) {
            out.emplace_back(c.get());
        }
    }
    for (auto& child : o.children()) {
        collectGlobalHandlers(*child, out);
    }
}

void deliver(Component* c, const PointerEvent& e) {
    // A null c means that nothing was hit or that the component is gone. One disabled since the
    // press is skipped too, so a handler that got a Down may not get its Up.
    if (!c || !c->isActiveAndEnabled()) {
        return;
    }
    // Callers pass components that were found by this same cast, so h is not null here.
    auto* h = dynamic_cast<PointerHandler*>(c);
    DispatchScope scope;
    switch (e.kind) {
    case PointerEvent::Kind::Down:
        h->onPointerDown(e);
        break;
    case PointerEvent::Kind::Drag:
        h->onDrag(e);
        break;
    case PointerEvent::Kind::Up:
        h->onPointerUp(e);
        break;
    }
}

Vec2 toCanvas(Vec2 windowPoint) {
    // scaleFor gives 1 for a window without height, so this does not divide by zero.
    float s = Canvas::scaleFor(Input::screenSize());
    return {windowPoint.x / s, windowPoint.y / s};
}

// Sets the value from the pointer's place along the slider's width. With a rectangle from x 100
// and 200 wide, a pointer at canvas x 150 gives t = 0.25, which is 2.5 on a range of 0 to 10.
// Beyond either end t stays at 0 or 1, so a drag may leave the rectangle.
void dragSlider(Slider& s, Vec2 windowPoint) {
    Rect r = UiRect::canvasRectOf(s.object());
    if (r.width <= 0) {
        return;
    }
    float t = clamp01((toCanvas(windowPoint).x - r.x) / r.width);
    s.setValue(s.minValue + t * (s.maxValue - s.minValue));
}

std::string unescape(std::string_view s) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\\' && i + 1 < s.size() && (s[i + 1] == 'n' || s[i + 1] == '\\')) {
            out += s[i + 1] == 'n' ? '\n' : '\\';
            ++i;
        } else {
            out += s[i];
        }
    }
    return out;
}

// The active scene goes first, so an object there hides one with the same path in the kept scene.
SceneObject* findLivePath(std::string_view path) {
    if (!Engine::exists()) {
        return nullptr;
    }
    Engine& e = Engine::current();
    if (SceneObject* o = e.activeScene().findPath(path)) {
        return o;
    }
    return e.keptScene().findPath(path);
}

// Script command that compares a text on screen with the rest of the line. It returns an empty
// string on success and the reason on failure. The path ends at the first blank, so it cannot
// contain one; a line with a path alone expects an empty text.
std::string expectText(Engine&, const Script::Line& line) {
    std::string_view rest = line.rest;
    std::size_t start = rest.find_first_not_of(" \t");
    if (start == std::string_view::npos) {
        return "expect-text needs a path and a text";
    }
    rest.remove_prefix(start);
    std::size_t end = rest.find_first_of(" \t");
    std::string path(rest.substr(0, end));
    std::string expected;
    if (end != std::string_view::npos) {
        // Just one blank is taken as the separator, so further leading blanks belong to the
        // expected text. Trailing blanks are cut before unescape runs, so a \n written at the end
        // survives.
        std::string_view t = rest.substr(end + 1);
        while (!t.empty() && (t.back() == '\r' || t.back() == ' ' || t.back() == '\t')) {
            t.remove_suffix(1);
        }
        expected = unescape(t);
    }
    SceneObject* o = findLivePath(path);
    if (!o) {
        return "expect-text: no object at " + path;
    }
    Text* text = o->getComponent<Text>();
    if (!text) {
        // Lets a script name a button and check the label below it.
        text = o->getComponentInChildren<Text>(true);
    }
    if (!text) {
        return "expect-text: no text on " + path;
    }
    if (text->text == expected) {
        return {};
    }
    // A text that is being revealed settles on its target; that is what the player reads.
    if (TextTween::isRunning(*text) && TextTween::target(*text) == expected) {
        return {};
    }
    return "expect-text " + path + ": expected \"" + expected + "\", found \"" + text->text + "\"";
}

} // namespace

// ---- layout ------------------------------------------------------------------------------

float Canvas::scaleFor(Vec2 windowSize) {
    // Window units per canvas unit: a window twice as tall as kReferenceSize.y gives 2. A window
    // without height gives 1, as callers divide by the result.
    return windowSize.y > 0 ? windowSize.y / kReferenceSize.y : 1.0f;
}

Vec2 Canvas::sizeFor(Vec2 windowSize) {
    // The canvas height is fixed and the width follows the window's shape, so a window twice as
    // wide as tall gets a canvas twice as wide as kReferenceSize.y.
    float aspect =
        windowSize.y > 0 ? windowSize.x / windowSize.y : kReferenceSize.x / kReferenceSize.y;
    return {kReferenceSize.y * aspect, kReferenceSize.y};
}

Vec2 Canvas::size() {
    return sizeFor(Input::screenSize());
}

void Canvas::describe(TypeBuilder<Canvas>& t) {
    t.field("sortOrder", &Canvas::sortOrder);
}

// The rectangle of any object: a canvas fills the whole area, a UiRect computes its own, and an
// object with neither takes its nearest ancestor's. It and canvasRect call each other up the tree
// until they reach a canvas or a root.
Rect UiRect::canvasRectOf(const SceneObject& o, Vec2 canvasSize) {
    if (o.getComponent<Canvas>()) {
        return {0, 0, canvasSize.x, canvasSize.y};
    }
    if (const UiRect* r = o.getComponent<UiRect>()) {
        return r->canvasRect(canvasSize);
    }
    if (o.parent()) {
        return canvasRectOf(*o.parent(), canvasSize);
    }
    return {0, 0, canvasSize.x, canvasSize.y};
}

Rect UiRect::canvasRectOf(const SceneObject& o) {
    return canvasRectOf(o, Canvas::size());
}

Rect UiRect::canvasRect(Vec2 canvasSize) const {
    const SceneObject& o = object();
    // A Canvas on the same object overrides the anchors, in line with canvasRectOf.
    if (o.getComponent<Canvas>()) {
        return {0, 0, canvasSize.x, canvasSize.y};
    }
    Rect parent =
        o.parent() ? canvasRectOf(*o.parent(), canvasSize) : Rect{0, 0, canvasSize.x, canvasSize.y};
    // The anchors mark out a part of the parent, sizeDelta is added to its size, and the pivot is
    // the point that anchoredPosition moves. In a 200 by 100 parent at the origin, with anchors
    // and pivot at 0.5, a sizeDelta of (40, 20) and an anchoredPosition of (10, 0), the pivot
    // lands on (110, 50) and the result is {90, 40, 40, 20}. With anchors at 0 and 1 across, a
    // sizeDelta.x of -20 gives a width of 180 instead.
    float minX = parent.x + anchorMin.x * parent.width;
    float minY = parent.y + anchorMin.y * parent.height;
    float maxX = parent.x + anchorMax.x * parent.width;
    float maxY = parent.y + anchorMax.y * parent.height;
    float w = (maxX - minX) + sizeDelta.x;
    float h = (maxY - minY) + sizeDelta.y;
    float pivotX = minX + (maxX - minX) * pivot.x + anchoredPosition.x;
    float pivotY = minY + (maxY - minY) * pivot.y + anchoredPosition.y;
    return {pivotX - pivot.x * w, pivotY - pivot.y * h, w, h};
}

Rect UiRect::canvasRect() const {
    return canvasRect(Canvas::size());
}

Rect UiRect::windowRect() const {
    Rect r = canvasRect();
    float s = Canvas::scaleFor(Input::screenSize());
    // The reverse of toCanvas, applied to a whole rectangle.
    return {r.x * s, r.y * s, r.width * s, r.height * s};
}

void UiRect::describe(TypeBuilder<UiRect>& t) {
    t.field("anchorMin", &UiRect::anchorMin)
        .field("anchorMax", &UiRect::anchorMax)
        .field("pivot", &UiRect::pivot)
        .field("anchoredPosition", &UiRect::anchoredPosition)
        .field("sizeDelta", &UiRect::sizeDelta);
}

// ---- widgets -----------------------------------------------------------------------------

void FieldTraits<TextAlign>::read(const Value& v, TextAlign& out, FieldContext& ctx) {
    // readEnum casts the index, so this order has to match TextAlign.
    static constexpr std::array<std::string_view, 9> kNames{
        "UpperLeft",   "UpperCenter", "UpperRight",  "MiddleLeft", "MiddleCenter",
        "MiddleRight", "LowerLeft",   "LowerCenter", "LowerRight"};
    readEnum(v, out, ctx, kNames, "text alignment");
}

void FieldTraits<FillMethod>::read(const Value& v, FillMethod& out, FieldContext& ctx) {
    static constexpr std::array<std::string_view, 3> kNames{"Horizontal", "Vertical", "Radial"};
    readEnum(v, out, ctx, kNames, "fill method");
}

void FieldTraits<UnitFloat>::read(const Value& v, UnitFloat& out, FieldContext& ctx) {
    if (!v.isNumber()) {
        return ctx.error(std::string("expected a number, found ") + v.kindName());
    }
    // Numbers out of range are clamped without an error: 1.7 becomes 1.
    out.value = clamp01(static_cast<float>(v.asNumber()));
}

// Splits at line breaks and drops a carriage return before each. An empty text gives one empty
// line, and "a\n" gives "a" and an empty line. The views point into text, so they end with the
// next change to it.
std::vector<std::string_view> Text::lines() const {
    std::vector<std::string_view> out;
    std::string_view s = text;
    while (true) {
        std::size_t nl = s.find('\n');
        std::string_view line = s.substr(0, nl);
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        out.push_back(line);
        if (nl == std::string_view::npos) {
            break;
        }
        s.remove_prefix(nl + 1);
    }
    return out;
}

void Text::describe(TypeBuilder<Text>& t) {
    t.field("text", &Text::text)
        .field("font", &Text::font)
        .field("fontSize", &Text::fontSize)
        .field("color", &Text::color)
        .field("alignment", &Text::alignment)
        .field("richText", &Text::richText)
        .field("raycastTarget", &Text::raycastTarget);
}

void Image::describe(TypeBuilder<Image>& t) {
    t.field("sprite", &Image::sprite)
        .field("color", &Image::color)
        .field("fillMethod", &Image::fillMethod)
        .field("fillAmount", &Image::m_fill)
        .field("cornerRadius", &Image::cornerRadius)
        .field("preserveAspect", &Image::preserveAspect)
        .field("raycastTarget", &Image::raycastTarget);
}

void CanvasGroup::describe(TypeBuilder<CanvasGroup>& t) {
    t.field("alpha", &CanvasGroup::alpha)
        .field("interactable", &CanvasGroup::interactable)
        .field("blocksRaycasts", &CanvasGroup::blocksRaycasts);
}

void Button::describe(TypeBuilder<Button>& t) {
    t.field("interactable", &Button::interactable)
        .field("onClick", &Button::onClick)
        .field("normalColor", &Button::normalColor)
        .field("pressedColor", &Button::pressedColor)
        .field("disabledColor", &Button::disabledColor)
        .field("focusable", &Button::focusable)
        .field("cancel", &Button::cancel)
        .field("defaultFocus", &Button::defaultFocus);
}

// The listener goes when the returned connection does, so the caller has to keep it.
Connection Button::addListener(std::function<void()> listener) {
    return m_listeners.connect(std::move(listener));
}

void Button::removeAllListeners() {
    m_listeners.disconnectAll();
}

// Asks the button, its object and the groups above it, but not whether something covers it;
// reachable and press test that as well.
bool Button::isClickable() const {
    return interactable && isActiveAndEnabled() && UiSystem::groupInteractable(object());
}

// Runs the bindings, then the listeners, and returns false without effect when the button cannot
// be clicked. The selected object is set first, so handlers already see this button as the
// selected one.
bool Button::click() {
    if (!isClickable()) {
        return false;
    }
    DispatchScope scope;
    if (UiSystem* ui = UiSystem::current()) {
        ui->setSelectedObject(&object());
    }
    // Before the handlers: one of them may unload the scene that holds the sound.
    ClickSound::playFor(object());
    // A handler may change the bindings or listeners, or load a scene that destroys this
    // button: the bindings are copied and the emitter keeps the listeners' list alive, so
    // nothing below touches this object once the first handler ran.
    std::vector<Binding> bindings = onClick;
    auto listeners = m_listeners.emitter();
    for (const Binding& b : bindings) {
        b.invoke();
    }
    listeners();
    return true;
}

void ClickSound::describe(TypeBuilder<ClickSound>& t) {
    t.field("clip", &ClickSound::clip);
}

void ClickSound::playFor(const SceneObject& o) {
    // The nearest active ClickSound decides, starting at the object itself. If there is no
    // AudioSource beside it the click is silent; the search does not go on to a sound further up.
    for (const SceneObject* at = &o; at; at = at->parent()) {
        if (auto* sound = at->getComponent<ClickSound>(); sound && sound->isActiveAndEnabled()) {
            if (auto* source = at->getComponent<AudioSource>()) {
                source->playOneShot(sound->clip);
            }
            return;
        }
    }
}

Color Button::tint() const {
    // Tested first, so a button that is disabled while held shows disabledColor and not
    // pressedColor.
    if (!isClickable()) {
        return disabledColor;
    }
    return m_pressed ? pressedColor : normalColor;
}

float Slider::value() const {
    // The limits are ordered first, as a slider may run backwards with minValue above maxValue.
    // Clamping on each read also covers limits changed after m_value was set.
    float lo = std::min(minValue, maxValue);
    float hi = std::max(minValue, maxValue);
    float v = clampf(m_value, lo, hi);
    return wholeNumbers ? std::round(v) : v;
}

void Slider::setValue(float v) {
    // The comparison uses values already clamped and rounded, so listeners hear real changes
    // alone. On a range of 0 to 10, setting 12 stores 10 and emits; setting 15 next stores 10
    // again and stays silent.
    float before = value();
    m_value = v;
    m_value = value();
    if (m_value != before) {
        const float now = m_value; // a listener may destroy this slider
        m_listeners.emit(now);
    }
}

float Slider::normalizedValue() const {
    float span = maxValue - minValue;
    // An empty range would divide by zero, so it reads as 0.
    return span == 0 ? 0.0f : (value() - minValue) / span;
}

Connection Slider::addListener(std::function<void(float)> listener) {
    return m_listeners.connect(std::move(listener));
}

void Slider::describe(TypeBuilder<Slider>& t) {
    // The value goes straight into m_value, so loading calls no listener, and the fields may come
    // in either order because value() clamps when read.
    t.field("minValue", &Slider::minValue)
        .field("maxValue", &Slider::maxValue)
        .field("value", &Slider::m_value)
        .field("interactable", &Slider::interactable)
        .field("wholeNumbers", &Slider::wholeNumbers)
        .field("keyStep", &Slider::keyStep);
}

// ---- the UI system -----------------------------------------------------------------------

UiSystem::UiSystem() {
    // The system built last becomes the current one.
    g_ui = this;
}

UiSystem::~UiSystem() {
    // An older system that is destroyed after a newer one was built must not clear the newer one's
    // pointer.
    if (g_ui == this) {
        g_ui = nullptr;
    }
}

UiSystem* UiSystem::current() {
    return g_ui;
}

// Multiplies the alpha of each enabled group from the object up to its root, across nested
// canvases: 0.5 inside 0.5 gives 0.25.
float UiSystem::groupAlpha(const SceneObject& o) {
    float a = 1.0f;
    for (const SceneObject* p = &o; p; p = p->parent()) {
        for (auto& c : p->components()) {
            if (auto* g = dynamic_cast<CanvasGroup*>(c.get()); g && g->enabled()) {
                a *= clamp01(g->alpha);
            }
        }
    }
    return a;
}

// One enabled group that is not interactable, at any level above, is enough to block the object.
bool UiSystem::groupInteractable(const SceneObject& o) {
    for (const SceneObject* p = &o; p; p = p->parent()) {
        for (auto& c : p->components()) {
            if (auto* g = dynamic_cast<CanvasGroup*>(c.get());
                g && g->enabled() && !g->interactable) {
                return false;
            }
        }
    }
    return true;
}

void UiSystem::canvasesInDrawOrder(std::vector<Canvas*>& out) {
    out.clear();
    forEachLiveRoot([&](SceneObject& r) {
        if (r.activeInHierarchy()) {
            r.getComponentsInChildren(out, false);
        }
    });
    std::erase_if(out, [](Canvas* c) { return !c->isActiveAndEnabled(); });
    // Stable, as equal sort orders go in hierarchy order; an insertion sort needs no buffer
    // (std::stable_sort allocates one) and a screen has a handful of canvases.
    for (std::size_t i = 1; i < out.size(); ++i) {
        Canvas* c = out[i];
        std::size_t j = i;
        // The strict comparison keeps equal orders as they were found: 5, 0, 5, 0 becomes the two
        // 0s and then the two 5s, each pair in its earlier order.
        for (; j > 0 && out[j - 1]->sortOrder > c->sortOrder; --j) {
            out[j] = out[j - 1];
        }
        out[j] = c;
    }
}

SceneObject* UiSystem::raycast(Vec2 windowPoint) {
    Vec2 size = Canvas::size();
    Vec2 p = toCanvas(windowPoint);
    std::vector<Canvas*> canvases = canvasesInOrder();
    // Backwards through the drawing order, so the canvas drawn last, on top, is asked first.
    for (auto it = canvases.rbegin(); it != canvases.rend(); ++it) {
        SceneObject& root = (*it)->object();
        if (SceneObject* hit = hitNode(root, p, size, ancestorsBlock(root), true)) {
            return hit;
        }
    }
    return nullptr;
}

Button* UiSystem::hitTest(Vec2 windowPoint) {
    return bubble<Button>(raycast(windowPoint));
}

// Clicks a button as a player would, at its centre, and refuses when a player could not. The
// reason goes to why, which may be null.
bool UiSystem::press(SceneObject& o, std::string* why) {
    auto fail = [&](std::string reason) {
        if (why) {
            *why = std::move(reason);
        }
        return false;
    };
    Button* b = o.getComponent<Button>();
    if (!b) {
        return fail(o.path() + " has no button");
    }
    if (!b->isClickable()) {
        return fail(o.path() + " cannot be clicked (inactive, disabled, not interactable, or in "
                               "a group that is not interactable)");
    }
    if (Adverts::showing()) {
        return fail(o.path() + " is covered by a full-screen advert");
    }
    Rect r = UiRect::canvasRectOf(o);
    float s = Canvas::scaleFor(Input::screenSize());
    Vec2 centre{r.center().x * s, r.center().y * s};
    SceneObject* top = raycast(centre);
    // The hit is bubbled first, because the topmost object at the centre is often the button's own
    // label or image.
    if (bubble<Button>(top) != b) {
        return fail(o.path() + " is " + (top ? "covered by " + top->path() : "not on screen"));
    }
    return b->click();
}

UiSystem::PointerState* UiSystem::pointer(int id) {
    for (PointerState& p : m_pointers) {
        if (p.pointerId == id) {
            return &p;
        }
    }
    return nullptr;
}

// Handles one event in two steps: first the button, slider and handler that took the press, then
// the handlers outside the UI. The targets are chosen on Down and kept until Up, so a drag that
// leaves a slider still moves it.
void UiSystem::dispatch(PointerEvent e) {
    SceneObject* hit = raycast(e.position);
    e.overUi = hit != nullptr;
    switch (e.kind) {
    case PointerEvent::Kind::Down: {
        // A second Down without an Up replaces the old record, which keeps one record per pointer
        // id.
        std::erase_if(m_pointers,
                      [&](const PointerState& p) { return p.pointerId == e.pointerId; });
        PointerState st{e.pointerId, {}, {}, {}};
        if (Button* b = bubble<Button>(hit); b && b->isClickable()) {
            b->m_pressed = true;
            st.button = b;
        }
        if (Slider* s = bubble<Slider>(hit);
            s && s->interactable && groupInteractable(s->object())) {
            st.slider = s;
            DispatchScope scope;
            // The slider jumps to the pressed point at once, without waiting for a drag.
            dragSlider(*s, e.position);
        }
        st.handler = bubbleHandler(hit);
        m_pointers.push_back(st);
        deliver(st.handler.get(), e);
        break;
    }
    case PointerEvent::Kind::Drag:
        if (PointerState* st = pointer(e.pointerId)) {
            if (Slider* s = st->slider.get(); s && s->isActiveAndEnabled()) {
                DispatchScope scope;
                dragSlider(*s, e.position);
            }
            deliver(st->handler.get(), e);
        }
        break;
    case PointerEvent::Kind::Up:
        if (PointerState* found = pointer(e.pointerId)) {
            // Copied because the erase below removes the record that found points to. It is
            // removed before any callback runs, so events dispatched from a callback do not meet a
            // finished press.
            PointerState st = *found;
            std::erase_if(m_pointers,
                          [&](const PointerState& p) { return p.pointerId == e.pointerId; });
            deliver(st.handler.get(), e);
            if (Button* b = st.button.get()) {
                b->m_pressed = false;
                // A click needs the release on the same button; the hit is taken again because
                // the pointer handler above may have changed the UI.
                if (hitTest(e.position) == b) {
                    b->click();
                }
            }
        }
        break;
    }
    std::vector<Ref<Component>> global;
    // Runs for each kind of event, even for a Drag or Up without a recorded press; overUi tells
    // these handlers whether the UI was hit.
    forEachLiveRoot([&](SceneObject& r) { collectGlobalHandlers(r, global); });
    for (const Ref<Component>& c : global) {
        deliver(c.get(), e);
    }
}

void UiSystem::dispatchUi() {
    Gui::beginPass();
    if (Adverts::showing()) {
        // A full-screen advert covers the game: no press reaches what lies under it; a click
        // closes it when it may be skipped.
        for (const PointerEvent& e : Input::pointerEvents()) {
            if (e.kind == PointerEvent::Kind::Up) {
                Adverts::skip();
            }
        }
        return;
    }
    if (SaveNotice::dispatchUi(m_focused.get() != nullptr)) {
        return; // the player reads and closes the notice first
    }
    // A copy: a handler may load a scene or feed input, but this frame's events stay as read.
    std::vector<PointerEvent> events = Input::pointerEvents();
    for (const PointerEvent& e : events) {
        if (e.kind == PointerEvent::Kind::Down) {
            m_focused.reset(); // a finger or the mouse took over
        }
        dispatch(e);
    }
    dispatchKeys();
}

namespace {

constexpr float kStickPress = 0.6f; // a stick pushed this far counts as a pad press

Vec2 centreOf(const Button& b) {
    Rect r = UiRect::canvasRectOf(b.object());
    return r.center();
}

/// Buttons a key could reach now, in reading order (top to bottom, then left to right).
std::vector<Button*> reachableButtons(bool focusableOnly, bool cancelOnly) {
    std::vector<Button*> all;
    for (Canvas* c : canvasesInOrder()) {
        collectButtons(c->object(), true, all);
    }
    std::vector<Button*> out;
    for (Button* b : all) {
        if ((!focusableOnly || b->focusable) && (!cancelOnly || b->cancel) &&
            UiSystem::reachable(*b)) {
            out.push_back(b);
        }
    }
    std::stable_sort(out.begin(), out.end(), [](const Button* a, const Button* b) {
        Vec2 pa = centreOf(*a), pb = centreOf(*b);
        // Canvas y grows upwards, so the larger y comes first. Centres at (50, 80), (10, 40) and
        // (90, 40) come out in that order.
        return pa.y != pb.y ? pa.y > pb.y : pa.x < pb.x;
    });
    return out;
}

/// The direction of a pad press this frame: the arrow keys, the controller's pad or its left
/// stick, each counted on the frame it goes down.
Vec2 padPress() {
    // Each test compares this frame with the one before, so holding a direction counts once: a
    // stick going from 0.5 to 0.7 is a press, from 0.7 to 0.8 it is not. One direction is returned
    // per frame, and up or down wins over left or right.
    const GamepadState& now = Input::gamepad();
    const GamepadState& before = Input::previousGamepad();
    auto edge = [](bool a, bool b) { return a && !b; };
    if (Input::keyDown(Key::Up) || edge(now.dpadUp, before.dpadUp) ||
        (now.leftY > kStickPress && before.leftY <= kStickPress)) {
        return {0, 1};
    }
    if (Input::keyDown(Key::Down) || edge(now.dpadDown, before.dpadDown) ||
        (now.leftY < -kStickPress && before.leftY >= -kStickPress)) {
        return {0, -1};
    }
    if (Input::keyDown(Key::Left) || edge(now.dpadLeft, before.dpadLeft) ||
        (now.leftX < -kStickPress && before.leftX >= -kStickPress)) {
        return {-1, 0};
    }
    if (Input::keyDown(Key::Right) || edge(now.dpadRight, before.dpadRight) ||
        (now.leftX > kStickPress && before.leftX <= kStickPress)) {
        return {1, 0};
    }
    return {};
}

} // namespace

// The same tests as press, without the reasons: clickable, no advert showing, and topmost at its
// own centre.
bool UiSystem::reachable(const Button& b) {
    if (!b.isClickable() || Adverts::showing()) {
        return false;
    }
    Rect r = UiRect::canvasRectOf(b.object());
    float s = Canvas::scaleFor(Input::screenSize());
    SceneObject* top = raycast({r.center().x * s, r.center().y * s});
    return bubble<Button>(top) == &b;
}

bool UiSystem::confirmPressed() {
    return Input::keyDown(Key::Enter) ||
           (Input::gamepad().buttonA && !Input::previousGamepad().buttonA);
}

bool UiSystem::backPressed() {
    return Input::keyDown(Key::Escape) ||
           (Input::gamepad().buttonB && !Input::previousGamepad().buttonB);
}

// Moves the focus one step in direction d, a unit vector along one axis. Without a usable current
// button it picks the first one marked defaultFocus, or else the first in reading order, and
// ignores d. If no button lies that way the focus stays; it does not wrap round.
void UiSystem::moveFocus(Vec2 d) {
    std::vector<Button*> candidates = reachableButtons(true, false);
    if (candidates.empty()) {
        m_focused.reset();
        return;
    }
    Button* current = m_focused ? m_focused->getComponent<Button>() : nullptr;
    if (!current || std::find(candidates.begin(), candidates.end(), current) == candidates.end()) {
        auto preferred = std::find_if(candidates.begin(), candidates.end(),
                                      [](const Button* b) { return b->defaultFocus; });
        m_focused = &(preferred != candidates.end() ? *preferred : candidates.front())->object();
        return;
    }
    // The nearest button that way, a sideways step counting double so that a press goes
    // along a row or a column before it jumps across.
    Vec2 from = centreOf(*current);
    Button* best = nullptr;
    float bestScore = 0;
    for (Button* b : candidates) {
        Vec2 p = centreOf(*b);
        float along = (p.x - from.x) * d.x + (p.y - from.y) * d.y;
        float across = std::fabs((p.x - from.x) * d.y - (p.y - from.y) * d.x);
        // Along is the distance in the direction of d, so this drops buttons behind the current
        // one or level with it.
        if (b == current || along <= 1.0f) {
            continue;
        }
        // Pressing right, a button 100 to the right scores 100, while one 50 to the right and 40
        // up scores 50 + 80 = 130, so the first is taken.
        float score = along + 2 * across;
        if (!best || score < bestScore) {
            best = b;
            bestScore = score;
        }
    }
    if (best) {
        m_focused = &best->object();
    }
}

// Turns keys and pad into UI actions in a fixed order: repair the focus, then Back, then a
// sideways step on a focused slider, then a focus move, then Enter. One frame carries out at most
// one action after the repair.
void UiSystem::dispatchKeys() {
    if (m_keysHeld) {
        return;
    }
    bool enter = confirmPressed();
    bool back = backPressed();
    Vec2 d = padPress();
    Button* focused = m_focused ? m_focused->getComponent<Button>() : nullptr;
    if (focused && !reachable(*focused)) {
        // Its panel closed or another covers it: the focus goes to what is on screen now.
        m_focused.reset();
        focused = nullptr;
        // With a direction or Enter pressed, the branches below choose the new focus themselves;
        // choosing it here too would move it twice in one frame.
        if (d.x == 0 && d.y == 0 && !enter) {
            moveFocus({0, -1});
        }
    }
    if (back) {
        std::vector<Button*> cancels = reachableButtons(false, true);
        if (!cancels.empty()) {
            // The list is in reading order, so this is the lowest cancel button, and the rightmost
            // of those level with it. Without a cancel button Back does nothing here and the other
            // keys are still handled.
            cancels.back()->click();
            return;
        }
    }
    // Keys reach a slider through a Button on the same object, as the focus rests on buttons.
    Slider* slider = focused ? focused->object().getComponent<Slider>() : nullptr;
    if (slider && d.x != 0 && slider->interactable && groupInteractable(slider->object())) {
        // Without a keyStep, whole-number sliders move by 1 and others by a tenth of their range,
        // so 0 to 5 moves by 0.5. Left gives d.x = -1 and subtracts the step.
        float step = slider->keyStep > 0    ? slider->keyStep
                     : slider->wholeNumbers ? 1.0f
                                            : (slider->maxValue - slider->minValue) / 10;
        slider->setValue(slider->value() + d.x * step);
    } else if (d.x != 0 || d.y != 0) {
        moveFocus(d);
    } else if (enter) {
        if (focused) {
            focused->click();
        } else {
            // Nothing has the focus, so the direction is ignored and a first button is chosen. The
            // first Enter shows where the focus is; the next one clicks.
            moveFocus({0, -1});
        }
    }
}

// Has to run before these components are looked up by name or a script uses expect-text.
void registerUiTypes() {
    TypeRegistry::registerComponent<Canvas>("Canvas");
    TypeRegistry::registerComponent<UiRect>("UiRect");
    TypeRegistry::registerComponent<Text>("Text");
    TypeRegistry::registerComponent<Image>("Image");
    TypeRegistry::registerComponent<CanvasGroup>("CanvasGroup");
    TypeRegistry::registerComponent<Button>("Button");
    TypeRegistry::registerComponent<Slider>("Slider");
    TypeRegistry::registerComponent<ClickSound>("ClickSound");
    Script::addCommand("expect-text", expectText);
}

} // namespace platform
