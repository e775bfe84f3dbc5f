"""The playback bar of both level scenes: shown while an attempt plays again, over the whole
screen so that no click reaches the level, with the speeds, pause, skip and a progress bar."""
from .core import obj, comp, binding, UI_COLORS
from . import ui

ROOT = "/ReplayBar"
ORDER = 20  # above the level's screen, its dialogs and its loading bar


def rc(handler):
    return binding(ROOT, handler, component="ReplayControls")


def watch_button(make):
    """The "Watch replay" button of a complete or fail panel, made by the panel's own button
    maker (make(name, caption, color, bindings))."""
    return make("WatchReplayButton", "WATCH REPLAY", UI_COLORS["orange"])


def replay_bar():
    # Two rows in 640 wide, its centre 150 left of the screen's: at 4:3 it ends left of the
    # advert rectangle of the bottom right corner, at wider shapes it sits near the middle.
    speeds = [("QuarterButton", "0.25x", "Quarter"), ("NormalButton", "1x", "Normal"),
              ("DoubleButton", "2x", "Double"), ("QuadrupleButton", "4x", "Quadruple")]
    x, row = -308, -22
    buttons = []
    for name, caption, handler in speeds:
        buttons.append(ui.button(name, caption, ui.rect(x + 44, row, 88, 56), [rc(handler)],
                                 color=UI_COLORS["blue"], size=24))
        x += 98
    x += 2  # 12 from the last speed
    buttons.append(ui.button("PauseButton", "PAUSE", ui.rect(x + 55, row, 110, 56),
                             [rc("TogglePause")], color=UI_COLORS["grey"], size=24))
    x += 122
    buttons.append(ui.button("SkipButton", "SKIP", ui.rect(x + 50, row, 100, 56),
                             [rc("SkipToEnd")], color=UI_COLORS["orange"], size=24, cancel=True))
    top = 40
    bar = ui.panel("Bar", [
        ui.label("Title", "REPLAY", ui.rect(-230, top, 150, 40), size=26, bold=True,
                 color=UI_COLORS["gold"], align="MiddleLeft"),
        ui.label("Speed", "1x", ui.rect(230, top, 150, 40), size=26, bold=True,
                 align="MiddleRight"),
        ui.image("Track", ui.rect(0, top, 280, 10), [0.2, 0.22, 0.26, 1], radius=5),
        ui.image("Progress", ui.rect(0, top, 280, 10), UI_COLORS["gold"], radius=5, fill=0.0,
                 method="Horizontal"),
    ] + buttons, rect_comp=ui.rect(-150, 78, 640, 136, anchor=(0.5, 0)),
        color=UI_COLORS["panel"], radius=16)
    # The clear cover takes every click and tap meant for the level underneath.
    cover = ui.panel("Cover", [], color=[0, 0, 0, 0])
    return obj("ReplayBar", active=False, comps=[
        comp("Canvas", sortOrder=ORDER), ui.stretch(),
        comp("ReplayControls", speedText=ROOT + "/Bar/Speed", progress=ROOT + "/Bar/Progress"),
    ], children=[cover, bar])
