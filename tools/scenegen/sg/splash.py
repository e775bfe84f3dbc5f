"""The splash scene: the title card for three seconds, then the main menu."""
from .core import obj, comp, scene, UI_COLORS
from . import ui


def build():
    canvas = ui.canvas("Canvas", [
        ui.panel("Backdrop", [
            ui.label("Title", "CAR PARKING", ui.rect(0, 60, 1000, 110), size=90, bold=True),
            ui.label("Subtitle", "Drive. Park. Repeat.", ui.rect(0, -20, 800, 50), size=32,
                     color=UI_COLORS["textDim"]),
            ui.label("Loading", "Loading...", ui.rect(0, 80, 400, 40, anchor=(0.5, 0)), size=24,
                     color=UI_COLORS["textDim"]),
        ], color=[0.08, 0.1, 0.15, 1]),
    ])
    return scene("Splash", [
        obj("MainCamera", comps=[comp("Camera", background=[0.08, 0.1, 0.15, 1])]),
        obj("Splash", comps=[comp("StartSplash")]),
        canvas,
    ])
