"""Prefabs of the level objects: gates, coins, cones, barriers and the parking bay."""
from .core import obj, comp, shape, box_collider, sphere_collider

GATE_HEIGHT = 3.2


# A gate's origin sits at a car's resting height: a continue after a crash puts the car at the
# last gate's position, and a car placed at ground level would start inside the ground.
GATE_ORIGIN_Y = 0.7


def gate_prefab(width, first):
    """A checkpoint gate. Child 0 is the marker shown while the gate is the next one, child 1
    the arch; both go once the gate is passed, the gate object stays (relocation point).
    Only a level's first gate starts with its volume on and its marker shown."""
    hw = width / 2
    y0 = -GATE_ORIGIN_Y
    arch = [
        shape("PostL", "Box", "GateWhite", (-hw, y0 + GATE_HEIGHT / 2, 0), (0.3, GATE_HEIGHT, 0.3)),
        shape("PostR", "Box", "GateWhite", (hw, y0 + GATE_HEIGHT / 2, 0), (0.3, GATE_HEIGHT, 0.3)),
        shape("Banner", "Box", "GateGreen", (0, y0 + GATE_HEIGHT - 0.3, 0), (width, 0.6, 0.2)),
        shape("StripeL", "Box", "GateGreen", (-hw, y0 + 1.0, 0), (0.34, 0.4, 0.34)),
        shape("StripeR", "Box", "GateGreen", (hw, y0 + 1.0, 0), (0.34, 0.4, 0.34)),
        shape("Line", "Box", "GateGreen", (0, y0 + 0.015, 0), (width, 0.02, 0.4), shadows=False),
    ]
    marker = obj("Marker", active=first, children=[
        shape("Arrow", "Arrow", "Marker", (0, y0 + GATE_HEIGHT + 1.3, 0), (1.2, 1.2, 1.2),
              rot=(90, 0, 0), shadows=False),
        shape("Glow", "Box", "Marker", (0, y0 + 0.02, 0), (width - 0.6, 0.02, 0.8), shadows=False),
    ])
    return {"object": obj("Gate", comps=[
        box_collider((width, GATE_HEIGHT, 1.5), center=(0, y0 + GATE_HEIGHT / 2, 0), trigger=True,
                     enabled=first),
        comp("Checkpoint"),
    ], children=[marker, obj("Arch", children=arch)])}


def coin_prefab():
    """A spinning coin, picked up by driving through it."""
    disc = obj("Disc", children=[
        shape("Face", "Cylinder", "Coin", (0, 0, 0), (0.9, 0.12, 0.9), rot=(90, 0, 0)),
        shape("Rim", "Cylinder", "CoinRim", (0, 0, 0), (1.0, 0.08, 1.0), rot=(90, 0, 0)),
    ], pos=(0, 1.0, 0))
    return {"object": obj("Coin", comps=[
        sphere_collider(0.9, center=(0, 1.0, 0), trigger=True),
        comp("CollectCoin"),
        comp("CoinRotate", speed=140.0),
    ], children=[disc])}


def cone_prefab():
    """A traffic cone: an obstacle, touching it is a crash."""
    return {"object": obj("Cone", tag="Enemy", comps=[
        box_collider((0.5, 0.8, 0.5), center=(0, 0.4, 0)),
    ], children=[
        shape("Base", "Box", "ConeOrange", (0, 0.025, 0), (0.6, 0.05, 0.6)),
        shape("Body", "Cone", "ConeOrange", (0, 0.4, 0), (0.45, 0.75, 0.45)),
        shape("Stripe", "Cylinder", "ConeWhite", (0, 0.45, 0), (0.3, 0.1, 0.3), shadows=False),
    ])}


def barrier_prefab():
    """A striped road barrier, 3 m wide: an obstacle."""
    kids = [
        shape("Board", "Box", "BarrierRed", (0, 0.75, 0), (3.0, 0.4, 0.12)),
        shape("LegL", "Box", "DarkMetal", (-1.3, 0.35, 0), (0.1, 0.7, 0.1)),
        shape("LegR", "Box", "DarkMetal", (1.3, 0.35, 0), (0.1, 0.7, 0.1)),
        shape("FootL", "Box", "DarkMetal", (-1.3, 0.03, 0), (0.1, 0.06, 0.6)),
        shape("FootR", "Box", "DarkMetal", (1.3, 0.03, 0), (0.1, 0.06, 0.6)),
        shape("LampL", "Sphere", "BarrierYellow", (-1.3, 1.05, 0), (0.16, 0.16, 0.16)),
        shape("LampR", "Sphere", "BarrierYellow", (1.3, 1.05, 0), (0.16, 0.16, 0.16)),
    ]
    for i, x in enumerate((-1.0, -0.33, 0.33, 1.0)):
        kids.append(shape("Stripe%d" % (i + 1), "Box", "BarrierWhite", (x, 0.75, 0),
                          (0.3, 0.41, 0.13), shadows=False))
    return {"object": obj("Barrier", tag="Enemy", comps=[
        box_collider((3.0, 1.0, 0.6), center=(0, 0.5, 0)),
    ], children=kids)}


def bay_outline(width, depth, name="Outline"):
    """Painted lines of a bay: both sides and the back; the mouth (local -Z) is open."""
    hw, hd = width / 2, depth / 2
    return obj(name, children=[
        shape("LineL", "Box", "LineWhite", (-hw, 0.012, 0), (0.15, 0.02, depth), shadows=False),
        shape("LineR", "Box", "LineWhite", (hw, 0.012, 0), (0.15, 0.02, depth), shadows=False),
        shape("LineBack", "Box", "LineWhite", (0, 0.012, hd), (width + 0.15, 0.02, 0.15),
              shadows=False),
    ])


def bay_prefab(width, depth):
    """The parking bay: painted box with a P, a kerb stop at the back and the trigger volume
    that the bay switches on once every gate is passed. The volume covers the back of the bay,
    so the car has to be well inside before it counts."""
    hd = depth / 2
    vol_w = width - 1.2
    vol_d = 2.2
    # A blocky P, read by a driver coming in at the mouth (local -Z): its top towards the back
    # of the bay, its stem on the reader's left (-X).
    p = []
    ph, pw, t = 2.0, 1.1, 0.22
    px, pz = -0.5, 0.4
    p.append(shape("Stem", "Box", "BayLetter", (px, 0.02, pz), (t, 0.02, ph), shadows=False))
    p.append(shape("Top", "Box", "BayLetter", (px + pw / 2, 0.02, pz + ph / 2 - t / 2),
                   (pw, 0.02, t), shadows=False))
    p.append(shape("Middle", "Box", "BayLetter", (px + pw / 2, 0.02, pz + 0.05),
                   (pw, 0.02, t), shadows=False))
    p.append(shape("Bowl", "Box", "BayLetter", (px + pw, 0.02, pz + ph / 4 + 0.02),
                   (t, 0.02, ph / 2 - 0.1), shadows=False))
    return {"object": obj("Bay", comps=[
        box_collider((vol_w, 2.0, vol_d), center=(0, 1.0, hd - vol_d / 2 - 0.3), trigger=True,
                     enabled=False),
        comp("Parking"),
    ], children=[
        shape("Fill", "Box", "BayPaint", (0, 0.008, 0), (width, 0.012, depth), shadows=False),
        bay_outline(width, depth),
        obj("Letter", children=p),
        shape("KerbStop", "Box", "Concrete", (0, 0.06, hd - 0.45), (width * 0.6, 0.12, 0.2)),
    ])}


PREFABS = {
    "prefabs/gate_wide.json": lambda: gate_prefab(8.0, first=False),
    "prefabs/gate_wide_first.json": lambda: gate_prefab(8.0, first=True),
    "prefabs/gate.json": lambda: gate_prefab(6.0, first=False),
    "prefabs/gate_first.json": lambda: gate_prefab(6.0, first=True),
    "prefabs/coin.json": coin_prefab,
    "prefabs/cone.json": cone_prefab,
    "prefabs/barrier.json": barrier_prefab,
    "prefabs/bay_wide.json": lambda: bay_prefab(4.6, 7.0),
    "prefabs/bay.json": lambda: bay_prefab(3.5, 6.2),
}
