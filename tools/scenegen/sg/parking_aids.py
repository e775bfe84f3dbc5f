"""The parking aids both level scenes share: the sensor bars (front and rear) with their beep,
the rear-view inset's frame on the HUD and the camera that fills it, and the chase camera's
look back. All of it works only while the driving controls show (never behind a panel)."""
from .core import obj, comp, UI_COLORS
from . import ui

# The rows sit in the right-hand column between the view buttons and the tutorial hand, the
# inset in the left-hand one between the top bar and the steering wheel: clear of the hints'
# strip, the controls and both banners at every shape from 4:3.
ROW_W, ROW_H = 260, 30
INSET_W, INSET_H, INSET_BOTTOM = 236, 137, 294
BORDER = 3


def _row(name, caption, y):
    return ui.panel(name, [
        ui.label("Caption", caption, ui.rect(-95, 0, 60, ROW_H), size=16, bold=True,
                 color=UI_COLORS["textDim"], align="MiddleLeft"),
        ui.image("Track", ui.rect(35, 0, 176, 14), [0.2, 0.22, 0.26, 1], radius=6),
        ui.image("Bar", ui.rect(35, 0, 176, 14), UI_COLORS["green"], radius=6, fill=0.0,
                 method="Horizontal"),
    ], rect_comp=ui.rect(-150, y, ROW_W, ROW_H, anchor=(1, 0)), color=UI_COLORS["panel"],
        radius=8, active=False)


def _frame():
    """The rear view's frame: a border round the picture and a REAR tab in its corner. The
    picture itself is drawn by the front end into the rect of View."""
    w, h, b = INSET_W, INSET_H, BORDER
    edge = [0.07, 0.09, 0.13, 1]
    kids = [
        ui.image("Top", ui.rect(0, (h - b) / 2, w, b), edge),
        ui.image("Bottom", ui.rect(0, -(h - b) / 2, w, b), edge),
        ui.image("Left", ui.rect(-(w - b) / 2, 0, b, h), edge),
        ui.image("Right", ui.rect((w - b) / 2, 0, b, h), edge),
        ui.image("Tab", ui.rect(-w / 2 + b + 31, h / 2 - b - 11, 62, 22), UI_COLORS["panel"],
                 radius=4, children=[ui.label("Caption", "REAR", ui.rect(0, 0, 56, 20), size=14,
                                              bold=True)]),
        ui.group("View", [], rect_comp=ui.stretch(b)),
    ]
    return ui.group("RearView", kids, rect_comp=ui.rect(20 + w / 2, INSET_BOTTOM + h / 2, w, h,
                                                         anchor=(0, 0)), active=False)


def hud(hud_root, controls):
    """The HUD's parking aids: one object with the sensors, their rows and the inset's frame."""
    P = hud_root + "/ParkingAids/"
    sensors = comp("ParkingSensors", activeWith=controls,
                   frontRow=P + "FrontSensor", rearRow=P + "RearSensor",
                   frontBar=P + "FrontSensor/Bar", rearBar=P + "RearSensor/Bar",
                   BeepSFX="sensor_beep", ToneSFX="sensor_tone", range=2.0, steadyBelow=0.35,
                   activeBelowKmh=15.0)
    return ui.group("ParkingAids", [
        _row("FrontSensor", "FRONT", 415), _row("RearSensor", "REAR", 383), _frame(),
    ], extra=[sensors, comp("AudioSource", volume=0.8)])


def rear_camera(hud_root, controls):
    """The camera of the rear-view inset, switched on by its RearView while reversing."""
    P = hud_root + "/ParkingAids/RearView"
    return obj("RearCamera", comps=[
        comp("Camera", enabled=False, inset=True, fieldOfView=80.0, nearClip=0.05,
             farClip=150.0, background=[0.62, 0.8, 0.96, 1]),
        comp("RearView", activeWith=controls, frame=P, view=P + "/View", pitch=22.0),
    ])


def look_back():
    """Beside the chase camera: off unless the player switches it on in the settings."""
    return comp("LookBackCamera", turnSpeed=240.0)
