"""The splash scenes: the title card for three seconds, then the flow's main menu."""
from .core import obj, comp, scene, UI_COLORS
from . import ui


def _card(name, title, subtitle, next_scene=None):
    canvas = ui.canvas("Canvas", [
        ui.panel("Backdrop", [
            ui.label("Title", title, ui.rect(0, 60, 1000, 110), size=90, bold=True),
            ui.label("Subtitle", subtitle, ui.rect(0, -20, 800, 50), size=32,
                     color=UI_COLORS["textDim"]),
            ui.label("Loading", "Loading...", ui.rect(0, 80, 400, 40, anchor=(0.5, 0)), size=24,
                     color=UI_COLORS["textDim"]),
        ], color=[0.08, 0.1, 0.15, 1]),
    ])
    splash = comp("StartSplash", NextScene=next_scene) if next_scene else comp("StartSplash")
    return scene(name, [
        obj("MainCamera", comps=[comp("Camera", background=[0.08, 0.1, 0.15, 1])]),
        obj("Splash", comps=[splash]),
        canvas,
    ])


def build():
    return _card("Splash", "CAR PARKING", "Drive. Park. Repeat.")


def build_career():
    """The career flow's card, the same look and wait, leading on to the career menu."""
    return _card("CareerSplash", "CAR PARKING", "Career: unlock, tune, park.", "CareerMenu")
