"""The five career cars: visual prefabs of their own (not the difficulty flow's store cars), with
what the career menus and the career level share about each: its display name (also the prefix
of its garage keys), its paint palette, its wheel sets and its upgrade steps.

Layout the game relies on, as for every car: child 0 / child 0 is the painted body renderer;
child 1 holds the rim sets, child k being rim set k (set 0 active). The garage's wheel sets are
these same rim sets.
"""
from .core import material, hex_to_rgb
from . import cars as carlib

# The garage palette of every career car: element 0 is the car's own paint (free).
PALETTE = [
    ("Factory", None),
    ("Racing Red", [0.85, 0.12, 0.1, 1]),
    ("Ocean Blue", [0.12, 0.36, 0.85, 1]),
    ("Pearl White", [0.94, 0.94, 0.92, 1]),
    ("Midnight", [0.1, 0.1, 0.13, 1]),
    ("Lime", [0.55, 0.85, 0.15, 1]),
]
PALETTE_PRICES = [0, 100, 100, 150, 200, 250]
WHEEL_PRICES = [0, 100, 150, 200, 300]

# Upgrade steps of every career car: element k is the price of going from level k + 1 to k + 2
# and the stats (acceleration, braking, handling, each 0..100) reached by it.
UPGRADE_PRICES = [150, 300, 600]

CAREER_CARS = [
    dict(key="career_scout", title="Scout", paint="CareerPaint1", color="#d9482b",
         length=3.7, width=1.7, body_h=0.6, clearance=0.2,
         cabin=dict(front=0.45, back=-1.5, h=0.64, inset=0.12), wheel_r=0.3, style="hatch",
         tuning=dict(mass=1000, enginePower=58, topSpeed=110, steeringLock=39, grip=1.7),
         stats=(30, 35, 45), upgrades=[(38, 42, 52), (46, 50, 60), (55, 58, 68)]),
    dict(key="career_metro", title="Metro", paint="CareerPaint2", color="#2d7dd2",
         length=4.3, width=1.8, body_h=0.58, clearance=0.2,
         cabin=dict(front=0.6, back=-1.2, h=0.6, inset=0.1), wheel_r=0.32, style="sedan",
         tuning=dict(mass=1300, enginePower=80, topSpeed=130, steeringLock=38, grip=1.7),
         stats=(40, 40, 40), upgrades=[(48, 47, 47), (56, 54, 54), (65, 62, 62)]),
    dict(key="career_ranger", title="Ranger", paint="CareerPaint3", color="#6b8e3a",
         length=4.6, width=1.96, body_h=0.82, clearance=0.34,
         cabin=dict(front=0.85, back=-1.95, h=0.7, inset=0.08), wheel_r=0.4, style="suv",
         tuning=dict(mass=1750, enginePower=105, topSpeed=130, steeringLock=36, grip=1.8),
         stats=(45, 50, 35), upgrades=[(52, 57, 42), (60, 64, 50), (68, 72, 58)]),
    dict(key="career_comet", title="Comet", paint="CareerPaint4", color="#8e44ad",
         length=4.35, width=1.92, body_h=0.48, clearance=0.14,
         cabin=dict(front=0.3, back=-1.25, h=0.46, inset=0.2), wheel_r=0.34, style="coupe",
         tuning=dict(mass=1280, enginePower=170, topSpeed=185, steeringLock=36, grip=2.0),
         stats=(65, 55, 60), upgrades=[(72, 62, 67), (80, 70, 74), (90, 78, 82)]),
    dict(key="career_titan", title="Titan", paint="CareerPaint5", color="#e3a21a",
         length=5.2, width=2.0, body_h=0.74, clearance=0.34,
         cabin=dict(front=1.2, back=-0.5, h=0.72, inset=0.08), wheel_r=0.42, style="pickup",
         tuning=dict(mass=2150, enginePower=145, topSpeed=155, steeringLock=38, grip=1.8),
         stats=(50, 45, 30), upgrades=[(57, 52, 37), (64, 60, 45), (72, 68, 53)]),
]

# Paints of the career cars, for every scene that shows them.
CAREER_MATERIALS = {c["paint"]: material(c["color"]) for c in CAREER_CARS}


def prefab_path(c):
    return "prefabs/cars/%s.json" % c["key"]


def car_prefab(c):
    """The visual car, as the difficulty cars are built, plus its display name for the menus."""
    p = carlib.car_prefab(c)
    p["object"]["name"] = "".join(w.capitalize() for w in c["key"].split("_"))
    p["title"] = c["title"]
    return p


def palette(c):
    """The car's paint palette as colours: its own paint first."""
    return [hex_to_rgb(c["color"]) + [1]] + [col for _, col in PALETTE[1:]]


def driving_components(c):
    return carlib.driving_components(c)
