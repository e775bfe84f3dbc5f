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
    speeds = [("QuarterButton", "0.25x", "Quarter"), ("NormalButton", "1x", "Normal"),
              ("DoubleButton", "2x", "Double"), ("QuadrupleButton", "4x", "Quadruple")]
    x = -420
    buttons = []
    for name, caption, handler in speeds:
        buttons.append(ui.button(name, caption, ui.rect(x, 0, 110, 56), [rc(handler)],
                                 color=UI_COLORS["blue"], size=24))
        x += 124
    buttons.append(ui.button("PauseButton", "PAUSE", ui.rect(x + 16, 0, 140, 56),
                             [rc("TogglePause")], color=UI_COLORS["grey"], size=24))
    buttons.append(ui.button("SkipButton", "SKIP", ui.rect(x + 172, 0, 120, 56),
                             [rc("SkipToEnd")], color=UI_COLORS["orange"], size=24, cancel=True))
    bar = ui.panel("Bar", [
        ui.label("Title", "REPLAY", ui.rect(-560, 0, 180, 56), size=30, bold=True,
                 color=UI_COLORS["gold"]),
        ui.label("Speed", "1x", ui.rect(400, 0, 120, 56), size=28, bold=True),
        ui.image("Track", ui.rect(0, -44, 1180, 10), [0.2, 0.22, 0.26, 1], radius=5),
        ui.image("Progress", ui.rect(0, -44, 1180, 10), UI_COLORS["gold"], radius=5, fill=0.0,
                 method="Horizontal"),
    ] + buttons, rect_comp=ui.rect(0, 70, 1240, 120, anchor=(0.5, 0)), color=UI_COLORS["panel"],
        radius=16)
    # The clear cover takes every click and tap meant for the level underneath.
    cover = ui.panel("Cover", [], color=[0, 0, 0, 0])
    return obj("ReplayBar", active=False, comps=[
        comp("Canvas", sortOrder=ORDER), ui.stretch(),
        comp("ReplayControls", speedText=ROOT + "/Bar/Speed", progress=ROOT + "/Bar/Progress"),
    ], children=[cover, bar])
