"""UI building blocks at the 1280x720 reference canvas (origin bottom-left, y up)."""
from .core import obj, comp, UI_COLORS

FONT = "DejaVuSans"
FONT_BOLD = "DejaVuSans-Bold"


def rect(x=0, y=0, w=100, h=100, anchor=(0.5, 0.5), pivot=(0.5, 0.5)):
    """A fixed-size rect placed relative to one anchor point of the parent."""
    return comp("UiRect", anchorMin=list(anchor), anchorMax=list(anchor), pivot=list(pivot),
                anchoredPosition=[x, y], sizeDelta=[w, h])


def stretch(inset=0):
    """Fills the parent, inset on every side."""
    return comp("UiRect", anchorMin=[0, 0], anchorMax=[1, 1], pivot=[0.5, 0.5],
                anchoredPosition=[0, 0], sizeDelta=[-2 * inset, -2 * inset])


def text_comp(text, size=26, color=None, align="MiddleCenter", bold=False):
    return comp("Text", text=text, font=FONT_BOLD if bold else FONT, fontSize=size,
                color=list(color or UI_COLORS["text"]), alignment=align)


def image_comp(color, sprite=None, radius=0, fill=None, method=None):
    kw = {"color": list(color)}
    if sprite:
        kw["sprite"] = sprite
    if radius:
        kw["cornerRadius"] = radius
    if fill is not None:
        kw["fillAmount"] = fill
    if method:
        kw["fillMethod"] = method
    return comp("Image", **kw)


def canvas(name, children, order=0, click=None):
    """click: the clip every button below plays when pressed."""
    comps = [comp("Canvas", sortOrder=order), stretch()]
    if click:
        comps += [comp("AudioSource"), comp("ClickSound", clip=click)]
    return obj(name, comps=comps, children=children)


def panel(name, children, rect_comp=None, color=None, active=True, radius=0, extra=None):
    comps = [rect_comp or stretch()]
    if color is not None:
        comps.append(image_comp(color, radius=radius))
    comps.extend(extra or [])
    return obj(name, comps=comps, children=children, active=active)


def group(name, children, rect_comp=None, active=True, extra=None):
    """An invisible container."""
    comps = [rect_comp or stretch()] + list(extra or [])
    return obj(name, comps=comps, children=children, active=active)


def label(name, text, rect_comp, size=26, color=None, align="MiddleCenter", bold=False,
          active=True):
    return obj(name, comps=[rect_comp, text_comp(text, size, color, align, bold)], active=active)


def image(name, rect_comp, color, sprite=None, radius=0, fill=None, method=None, children=None,
          active=True):
    return obj(name, comps=[rect_comp, image_comp(color, sprite, radius, fill, method)],
               children=children, active=active)


def button(name, caption, rect_comp, bindings, color=None, size=26, text_color=None,
           active=True, children=None, radius=10, sprite=None, interactable=True,
           focusable=True, cancel=False, default_focus=False):
    """A rounded button with a centred caption; bindings run in order on a click. focusable:
    the arrow keys can reach it; cancel: Esc presses it (a page's or panel's way back); default_focus: the focus lands
    there first on its page."""
    kw = {"onClick": list(bindings)}
    if not interactable:
        kw["interactable"] = False
    if not focusable:
        kw["focusable"] = False
    if cancel:
        kw["cancel"] = True
    if default_focus:
        kw["defaultFocus"] = True
    kids = []
    if caption:
        kids.append(label("Label", caption, stretch(4), size=size, color=text_color, bold=True))
    kids.extend(children or [])
    return obj(name, comps=[rect_comp,
                            image_comp(color or UI_COLORS["blue"], sprite=sprite, radius=radius),
                            comp("Button", **kw)],
               children=kids, active=active)


def title_bar(text, size=44):
    return label("Title", text, rect(0, -60, 900, 70, anchor=(0.5, 1)), size=size, bold=True)


def loading_screen(order, component=True):
    """A level scene's loading screen, over everything at canvas order `order`: the scene a
    button asks for loads behind it while its bar fills. Without `component` the scene's
    controller runs the bar itself (the bar is child 0 of child 0, the percentage child 2)."""
    return panel("Loading", [
        image("Track", rect(0, -40, 600, 26), [0.2, 0.22, 0.26, 1], radius=10, children=[
            image("Bar", stretch(), UI_COLORS["green"], radius=10, fill=0.0,
                  method="Horizontal")]),
        label("Title", "LOADING", rect(0, 40, 600, 70), size=48, bold=True),
        label("Percent", "0%", rect(0, -90, 600, 40), size=28),
    ], color=[0.05, 0.06, 0.09, 1], active=False,
        extra=[comp("Canvas", sortOrder=order)]
        + ([comp("LoadingScreen", bar="./Track/Bar", percent="./Percent")] if component else []))
