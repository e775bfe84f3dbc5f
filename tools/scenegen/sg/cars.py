"""The five cars: one prefab each (visuals only), used on the showroom turntable as they are and
in the level scene with a rigid body, a collider, a driving model and the crash detector added.

Local frame of a car: origin 0.6 m above the ground at rest, +Z forward, +X right.
Layout the game relies on: child 0 / child 0 is the painted body renderer; child 1 holds the
rim sets, child k being rim set k (set 0 active).
"""
from .core import obj, comp, shape

GROUND = -0.6  # ground height in car space

# name, display name, length, width, body height, cabin (front, back, height, inset), wheel
# radius, tuning. Each car looks and drives differently.
CARS = [
    dict(key="car1", title="City Hatch", paint="PaintCar1", length=3.9, width=1.74,
         body_h=0.62, clearance=0.22, cabin=dict(front=0.55, back=-1.7, h=0.66, inset=0.1),
         wheel_r=0.31, style="hatch",
         tuning=dict(mass=1050, enginePower=60, topSpeed=115, steeringLock=38, grip=1.7),
         spec=dict(speed=0.45, accel=0.5, handling=0.8, brakes=0.6)),
    dict(key="car2", title="Sedan GT", paint="PaintCar2", length=4.6, width=1.82,
         body_h=0.58, clearance=0.2, cabin=dict(front=0.7, back=-1.15, h=0.6, inset=0.1),
         wheel_r=0.33, style="sedan",
         tuning=dict(mass=1350, enginePower=85, topSpeed=135, steeringLock=38, grip=1.7),
         spec=dict(speed=0.6, accel=0.6, handling=0.7, brakes=0.7)),
    dict(key="car3", title="Trail SUV", paint="PaintCar3", length=4.7, width=1.98,
         body_h=0.8, clearance=0.32, cabin=dict(front=0.9, back=-2.0, h=0.7, inset=0.08),
         wheel_r=0.4, style="suv",
         tuning=dict(mass=1800, enginePower=110, topSpeed=130, steeringLock=36, grip=1.8),
         spec=dict(speed=0.55, accel=0.55, handling=0.55, brakes=0.75)),
    dict(key="car4", title="Velocita", paint="PaintCar4", length=4.4, width=1.95,
         body_h=0.5, clearance=0.14, cabin=dict(front=0.35, back=-1.2, h=0.48, inset=0.2),
         wheel_r=0.34, style="coupe",
         tuning=dict(mass=1300, enginePower=180, topSpeed=190, steeringLock=36, grip=2.0),
         spec=dict(speed=0.92, accel=0.95, handling=0.85, brakes=0.9)),
    dict(key="car5", title="Hauler V8", paint="PaintCar5", length=5.3, width=2.02,
         body_h=0.72, clearance=0.34, cabin=dict(front=1.25, back=-0.45, h=0.72, inset=0.08),
         wheel_r=0.42, style="pickup",
         tuning=dict(mass=2200, enginePower=150, topSpeed=160, steeringLock=38, grip=1.8),
         spec=dict(speed=0.75, accel=0.7, handling=0.5, brakes=0.65)),
]

RIM_SETS = [  # rim k of the store; set 0 is free
    ("RimSilver", 0.62, "Cylinder"),
    ("RimGold", 0.7, "Cylinder"),
    ("RimBlack", 0.78, "Cylinder"),
    ("RimRed", 0.66, "Sphere"),
    ("RimBlue", 0.74, "Cylinder"),
]

WHEEL_NAMES = ["WheelFL", "WheelFR", "WheelRL", "WheelRR"]

# Brake lamp glow ("_ReflectColor") when not braking and when braking.
BRAKE_OFF = [0.35, 0.04, 0.03, 1]
BRAKE_ON = [1.0, 0.12, 0.08, 1]


def wheel_layout(c):
    """Half track, wheel centre height, and the front and rear axle positions."""
    half_track = c["width"] / 2 - 0.12
    wheel_y = GROUND + c["wheel_r"]
    # Axles sit symmetrically about the origin, as the driving model places its wheels.
    front = c["length"] / 2 - 0.85
    return half_track, wheel_y, front, -front


def wheel_positions(c):
    ht, wy, f, b = wheel_layout(c)
    return [(-ht, wy, f), (ht, wy, f), (-ht, wy, b), (ht, wy, b)]


def _body(c):
    L, W = c["length"], c["width"]
    bottom = GROUND + c["clearance"]
    top = bottom + c["body_h"]
    mid = (bottom + top) / 2
    cab = c["cabin"]
    paint = c["paint"]
    kids = []
    # Child 0 of the body is the painted shell: the paint manager recolours this one renderer.
    kids.append(shape("Paint", "Box", paint, (0, mid, 0), (W, c["body_h"], L)))
    cab_len = cab["front"] - cab["back"]
    cab_mid = (cab["front"] + cab["back"]) / 2
    cab_w = W - 2 * cab["inset"]
    kids.append(shape("Cabin", "Box", "Window", (0, top + cab["h"] / 2, cab_mid),
                      (cab_w, cab["h"], cab_len)))
    kids.append(shape("Roof", "Box", "Trim", (0, top + cab["h"] + 0.03, cab_mid),
                      (cab_w - 0.08, 0.06, cab_len - 0.25)))
    kids.append(shape("BumperFront", "Box", "Trim", (0, bottom + 0.12, L / 2 + 0.03),
                      (W - 0.06, 0.2, 0.12)))
    kids.append(shape("BumperRear", "Box", "Trim", (0, bottom + 0.12, -L / 2 - 0.03),
                      (W - 0.06, 0.2, 0.12)))
    kids.append(shape("Grille", "Box", "Chrome", (0, mid + 0.02, L / 2 + 0.01),
                      (W * 0.45, c["body_h"] * 0.35, 0.04)))
    kids.append(shape("PlateRear", "Box", "Plate", (0, mid, -L / 2 - 0.02), (0.52, 0.12, 0.03)))
    for side in (-1, 1):
        kids.append(shape("Mirror" + ("L" if side < 0 else "R"), "Box", "Trim",
                          (side * (W / 2 + 0.08), top + 0.12, cab["front"] - 0.15),
                          (0.16, 0.1, 0.08)))
    if c["style"] == "coupe":
        kids.append(shape("Spoiler", "Box", "Trim", (0, top + 0.28, -L / 2 + 0.25),
                          (W - 0.2, 0.06, 0.36)))
        for side in (-1, 1):
            kids.append(shape("SpoilerPost" + ("L" if side < 0 else "R"), "Box", "Trim",
                              (side * (W / 2 - 0.35), top + 0.14, -L / 2 + 0.25),
                              (0.06, 0.24, 0.1)))
    if c["style"] == "pickup":
        # The open bed: a dark floor and low walls behind the cab.
        bed_front, bed_back = cab["back"] - 0.08, -L / 2 + 0.08
        kids.append(shape("BedFloor", "Box", "Trim", (0, top + 0.01, (bed_front + bed_back) / 2),
                          (W - 0.2, 0.04, bed_front - bed_back)))
        kids.append(shape("RollBar", "Box", "Chrome", (0, top + 0.35, cab["back"] - 0.15),
                          (W - 0.3, 0.06, 0.06)))
    if c["style"] == "suv":
        kids.append(shape("RoofRack", "Box", "Chrome",
                          (0, top + cab["h"] + 0.1, cab_mid), (cab_w - 0.3, 0.05, cab_len - 0.6)))
        kids.append(shape("SpareWheel", "Wheel", "WheelHub", (0, mid + 0.1, -L / 2 - 0.15),
                          (0.22, 0.62, 0.62), rot=(0, 90, 0)))
    return obj("Body", children=kids)


def _rims(c):
    sets = []
    for k, (mat, frac, mesh) in enumerate(RIM_SETS):
        d = 2 * c["wheel_r"] * frac
        caps = []
        for i, (x, y, z) in enumerate(wheel_positions(c)):
            side = -1 if x < 0 else 1
            # A disc on the outer face of the tyre (cylinder axis turned onto X).
            caps.append(shape("Rim" + WHEEL_NAMES[i][5:], mesh, mat,
                              (x + side * 0.125, y, z),
                              (d, 0.04 if mesh == "Cylinder" else 0.08, d),
                              rot=(0, 0, 90), shadows=False))
        sets.append(obj("RimSet%d" % k, children=caps, active=(k == 0)))
    return obj("Rims", children=sets)


def _wheels(c):
    r = c["wheel_r"]
    kids = []
    for name, pos in zip(WHEEL_NAMES, wheel_positions(c)):
        # The wheel mesh draws its own dark tyre round a hub in the material's colour.
        kids.append(shape(name, "Wheel", "WheelHub", pos, (0.24, 2 * r, 2 * r)))
    return obj("Wheels", children=kids)


def _lights(c):
    L, W = c["length"], c["width"]
    bottom = GROUND + c["clearance"]
    top = bottom + c["body_h"]
    y = top - 0.14
    kids = []
    for side in (-1, 1):
        s = "L" if side < 0 else "R"
        kids.append(shape("HeadLight" + s, "Box", "HeadLight",
                          (side * (W / 2 - 0.25), y, L / 2 + 0.01),
                          (0.36, 0.14, 0.05), shadows=False))
    for side in (-1, 1):
        s = "L" if side < 0 else "R"
        lamp = shape("BrakeLight" + s, "Box", "BrakeLight",
                     (side * (W / 2 - 0.22), y, -L / 2 - 0.01), (0.32, 0.14, 0.05),
                     shadows=False)
        # Lit while the car brakes, however it is driven.
        lamp["components"].append(comp("Brake", off=BRAKE_OFF, On=BRAKE_ON))
        kids.append(lamp)
    return obj("Lights", children=kids)


def _flares(c, name, material, z, sign):
    """Head or tail light beams, off until a flare zone (a tunnel, a covered deck) turns them
    on: two glowing wedges reaching out of the lamps."""
    L, W = c["length"], c["width"]
    y = GROUND + c["clearance"] + c["body_h"] - 0.14
    beams = [shape("Beam" + ("L" if side < 0 else "R"), "Box", material,
                   (side * (W / 2 - 0.25), y - 0.05, sign * (L / 2 + z)), (0.5, 0.06, 2 * z),
                   shadows=False) for side in (-1, 1)]
    return obj(name, children=beams, active=False)


def car_prefab(c):
    """Visual car, usable as it is on a turntable."""
    return {"object": obj(c["key"].capitalize(), children=[
        _body(c), _rims(c), _wheels(c), _lights(c),
        _flares(c, "FrontLights", "HeadFlare", 1.2, 1), _flares(c, "BackLights", "TailFlare", 0.5, -1)])}


def driving_components(c):
    """What a level adds to a car: body, collider, driving model, crash detector."""
    L, W = c["length"], c["width"]
    bottom = GROUND + c["clearance"]
    top = bottom + c["body_h"] + c["cabin"]["h"]
    ht, wy, f, b = wheel_layout(c)
    t = c["tuning"]
    return [
        comp("RigidBody", mass=float(t["mass"]), angularDrag=0.3,
             centerOfMass=[0, -0.3, 0]),
        comp("BoxCollider", size=[W, top - bottom, L], center=[0, (top + bottom) / 2, 0]),
        comp("CarController", mass=float(t["mass"]), enginePower=float(t["enginePower"]),
             topSpeed=float(t["topSpeed"]), steeringLock=float(t["steeringLock"]),
             grip=float(t["grip"]), wheelRadius=c["wheel_r"],
             wheelBase=[ht, wy, f],
             wheelObjects=["./Wheels/" + n for n in WHEEL_NAMES]),
        comp("FailGame"),
    ]


def prefab_path(c):
    return "prefabs/cars/%s.json" % c["key"]
