"""Scene objects, components and materials as plain dicts, written out as the loader reads them.

Everything here is deliberately small: an object is a dict with the keys of the scene format,
a component is a dict with "type" plus its fields.
"""
import math

# Physics layers used by the content.
LAYER_DEFAULT = 0
LAYER_PLAYER = 8  # the player's car: gates, coins, bays and message triggers test for it


def r(v, nd=3):
    """Rounds floats so committed files stay readable and stable."""
    if isinstance(v, float):
        out = round(v, nd)
        return 0.0 if out == 0 else out
    if isinstance(v, (list, tuple)):
        return [r(x, nd) for x in v]
    return v


def obj(name, pos=None, rot=None, scale=None, comps=None, children=None, tag=None, layer=None,
        active=True):
    o = {"name": name}
    if tag:
        o["tag"] = tag
    if layer is not None and layer != LAYER_DEFAULT:
        o["layer"] = layer
    if not active:
        o["active"] = False
    if pos is not None:
        o["position"] = r(list(pos))
    if rot is not None and any(abs(a) > 1e-9 for a in rot):
        o["rotation"] = r(list(rot), 2)
    if scale is not None:
        o["scale"] = r(list(scale))
    o["components"] = list(comps or [])
    if children:
        o["children"] = list(children)
    return o


def comp(type_name, enabled=True, **fields):
    c = {"type": type_name}
    if not enabled:
        c["enabled"] = False
    for k, v in fields.items():
        c[k] = r(v) if isinstance(v, (float, list, tuple)) else v
    return c


def renderer(mesh, material, **kw):
    return comp("Renderer", mesh=mesh, material=material, **kw)


def shape(name, mesh, material, pos, size, rot=None, shadows=True, active=True):
    """A visual only: a primitive scaled to size (primitives are unit sized and centred)."""
    kw = {} if shadows else {"castShadows": False}
    return obj(name, pos=pos, rot=rot, scale=size, comps=[renderer(mesh, material, **kw)],
               active=active)


def box_collider(size, center=None, trigger=False, enabled=True):
    kw = {"size": list(size)}
    if center is not None:
        kw["center"] = list(center)
    if trigger:
        kw["isTrigger"] = True
    return comp("BoxCollider", enabled=enabled, **kw)


def sphere_collider(radius, center=None, trigger=False, enabled=True):
    kw = {"radius": radius}
    if center is not None:
        kw["center"] = list(center)
    if trigger:
        kw["isTrigger"] = True
    return comp("SphereCollider", enabled=enabled, **kw)


def yaw_of(dx, dz):
    """Yaw in degrees that turns the forward axis (+Z) towards (dx, dz); +X is right."""
    return math.degrees(math.atan2(dx, dz))


def binding(target, handler, arg=None, component=None):
    b = {"target": target, "handler": handler}
    if arg is not None:
        b["arg"] = arg
    if component:
        b["component"] = component
    return b


def hex_to_rgb(h):
    h = h.lstrip("#")
    return [round(int(h[i:i + 2], 16) / 255.0, 3) for i in (0, 2, 4)]


def material(color, emission=0.0, colors=None, texture=None):
    m = {"color": hex_to_rgb(color) if isinstance(color, str) else list(color)}
    if texture:
        m["texture"] = texture
    if emission:
        m["emission"] = emission
    if colors:
        m["colors"] = colors
    return m


# The palette shared by the scenes: a clean low-poly parking lot.
WORLD_MATERIALS = {
    "Asphalt": material("#6b6f76", texture="asphalt"),
    "AsphaltDark": material("#2e3034"),
    "Grass": material("#9fd08a", texture="grass"),
    "Concrete": material("#d8d5ce", texture="concrete"),
    "Kerb": material("#ffffff", texture="kerb"),
    "KerbRed": material("#c8372d"),
    "LineWhite": material("#f2f2ee"),
    "LineYellow": material("#f2c230"),
    "BayPaint": material("#3f7fd9"),
    "BayLetter": material("#ffffff", emission=0.3),
    "ConeOrange": material("#ff6a13"),
    "ConeWhite": material("#f5f5f5"),
    "BarrierRed": material("#d63a2f"),
    "BarrierWhite": material("#f3f3f3"),
    "BarrierYellow": material("#f5c518"),
    "Metal": material("#8d939a"),
    "DarkMetal": material("#4a4e54"),
    "GateGreen": material("#2fcf6a", emission=0.35),
    "GateWhite": material("#eeeeee"),
    "Marker": material("#ffe14d", emission=0.9),
    "Coin": material("#ffc928", emission=0.45, colors={"_ReflectColor": [1, 0.95, 0.6]}),
    "CoinRim": material("#e09a10", emission=0.3),
    "TreeLeaf": material("#3c8a3a"),
    "TreeTrunk": material("#7a5234"),
    "Building": material("#d9d2c5"),
    "BuildingRoof": material("#8a5a44"),
    "Glass": material("#6fa6c9", colors={"_ReflectColor": [1, 1, 1]}),
    "Turntable": material("#30343a"),
    "TurntableRing": material("#e0b040", emission=0.4),
    "ShowroomFloor": material("#8e98a4"),
    "ShowroomWall": material("#c3cad3"),
}

# Car materials (paint is per car; the paint manager recolours its own instance).
CAR_MATERIALS = {
    "Tyre": material("#1b1b1d"),
    "WheelHub": material("#9aa0a8"),
    "Window": material("#4a6a88", colors={"_ReflectColor": [0.8, 0.9, 1.0]}),
    "Chrome": material("#d9dde2", colors={"_ReflectColor": [1, 1, 1]}),
    "Trim": material("#222428"),
    "HeadLight": material("#fff6d5", emission=1.0),
    "BrakeLight": material("#ff2a1a", emission=0.9),
    "HeadFlare": material("#fff3c4", emission=1.0),
    "TailFlare": material("#ff3a2a", emission=0.8),
    "Plate": material("#f0f0f0"),
    "RimSilver": material("#c8ccd2", colors={"_ReflectColor": [1, 1, 1]}),
    "RimGold": material("#e3b23c", colors={"_ReflectColor": [1, 0.9, 0.6]}),
    "RimBlack": material("#2a2a2e"),
    "RimRed": material("#d0302a"),
    "RimBlue": material("#2f6fe0"),
    "PaintCar1": material("#e8463a"),
    "PaintCar2": material("#3b6fd8"),
    "PaintCar3": material("#f0f0ec"),
    "PaintCar4": material("#f3b61f"),
    "PaintCar5": material("#2c9b5a"),
}

UI_COLORS = {
    "panel": [0.07, 0.09, 0.13, 0.86],
    "panelLight": [0.14, 0.17, 0.23, 1],
    "dim": [0, 0, 0, 0.55],
    "green": [0.18, 0.72, 0.36, 1],
    "blue": [0.2, 0.48, 0.9, 1],
    "orange": [0.96, 0.55, 0.12, 1],
    "red": [0.86, 0.24, 0.2, 1],
    "grey": [0.38, 0.41, 0.47, 1],
    "gold": [1.0, 0.8, 0.2, 1],
    "white": [1, 1, 1, 1],
    "text": [0.95, 0.96, 0.98, 1],
    "textDim": [0.72, 0.76, 0.82, 1],
    "lock": [0.05, 0.05, 0.07, 0.6],
}


def scene(name, objects, materials=None, physics=None):
    s = {"name": name}
    if materials:
        s["materials"] = materials
    if physics:
        s["physics"] = physics
    s["objects"] = objects
    return s
