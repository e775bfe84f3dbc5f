"""Level effects any level can place: a covered deck whose shade turns the driven car's head and
tail beams on (and off past its mouths), a blinking light group on a barrier, scrolling arrows
on the road and a sweeping finish banner.

Flares work on a layer of their own: each career car carries a trigger zone (FlareControl) on
FLARE_LAYER, and the deck's markers sit on that layer too. The level's physics must keep that
layer to itself (flare_physics), so that the car's zone never reaches a gate, a coin or a bay,
which would take it for the car.
"""
from .core import obj, comp, shape, box_collider, material

FLARE_LAYER = 10

EFFECT_MATERIALS = {
    "DeckRoof": material("#5a6068"),
    "DeckPillar": material("#9aa1a9"),
    "LampOff": material("#3a2a10"),
    "LampOn": material("#ffb020", emission=1.0),
    "RoadArrows": material("#ffffff", emission=0.4, texture="arrow"),
    "FinishBanner": material("#ffffff", emission=0.3, texture="checker"),
}


def flare_physics():
    """The flare layer meets only itself."""
    return {"ignore": [[FLARE_LAYER, other] for other in range(32) if other != FLARE_LAYER]}


def car_flare_zone(length, width):
    """The car's own flare zone: a child of each career car in a level."""
    return obj("FlareZone", layer=FLARE_LAYER, comps=[
        box_collider((width, 1.0, length), center=(0, 0.6, 0), trigger=True),
        comp("FlareControl")])


def _marker(name, pos, size):
    return obj(name, pos=pos, layer=FLARE_LAYER, comps=[box_collider(size, trigger=True)])


def covered_deck(name, x, z, length=14.0, width=12.0, height=3.6):
    """A roof on pillars across a road running along +Z. Inside it the car's beams come on
    ("FlareTargetFront", "FlareTargetBack"); just past either mouth they go off ("FrontEnd",
    "BackEnd")."""
    half = length / 2
    pillars = [shape("Pillar%d" % (i + 1), "Box", "DeckPillar",
                     (sx * (width / 2 - 0.3), height / 2, sz * (half - 0.3)), (0.4, height, 0.4))
               for i, (sx, sz) in enumerate(((-1, -1), (1, -1), (-1, 1), (1, 1)))]
    inner = (width - 1.0, 2.0, length - 2.0)
    ends = []
    for side, zz in (("Entry", -half - 1.5), ("Exit", half + 1.5)):
        ends += [_marker("FrontEnd", (0, 1.0, zz), (width, 2.0, 1.0)),
                 _marker("BackEnd", (0, 1.0, zz), (width, 2.0, 1.0))]
    return obj(name, pos=(x, 0, z), children=[
        shape("Roof", "Box", "DeckRoof", (0, height + 0.2, 0), (width, 0.4, length)),
        *pillars,
        _marker("FlareTargetFront", (0, 1.0, 0), inner),
        _marker("FlareTargetBack", (0, 1.0, 0), inner),
        obj("Ends", children=ends),
        finish_banner("Banner", (0, height - 0.4, -half), width - 1.0),
    ])


def light_group(name, pos, wait=0.5, spacing=0.7, yaw=0):
    """Three lamps on a post lit in turn (children 0, 1, 2)."""
    lamps = [shape("Lamp%d" % i, "Sphere", "LampOn", ((i - 1) * spacing, 0, 0), (0.35, 0.35, 0.35),
                   shadows=False, active=i == 0) for i in range(3)]
    return obj(name, pos=pos, rot=(0, yaw, 0), comps=[comp("LightGroup", waitTime=wait)],
               children=lamps)


def road_arrows(name, pos, length=10.0, width=2.5, speed=0.01):
    """A strip of arrows painted on the road that slide on, once a frame."""
    return obj(name, pos=pos, scale=(width, 0.02, length), comps=[
        comp("Renderer", mesh="Plane", material="RoadArrows", castShadows=False),
        comp("Scroll", speed=speed)])


def finish_banner(name, pos, width, speed=0.01):
    """A chequered banner whose pattern sweeps across and starts again."""
    return obj(name, pos=pos, scale=(width, 0.8, 0.05), comps=[
        comp("Renderer", mesh="Box", material="FinishBanner", castShadows=False),
        comp("ScrollFinish", speed=speed)])
