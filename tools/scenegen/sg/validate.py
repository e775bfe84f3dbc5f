"""Checks of the generated content that the engine's own load check cannot make: references
resolve after prefab expansion, the layouts the game code relies on are there, and every
course is drivable (nothing blocks its route, it stays on the lot, its clock is fair)."""
import copy
import math

REF_PREFIXES = ("/", "./", "../")
CAR_HALF_WIDTH = 1.05   # the widest car, plus a little
LOT_LIMIT = 106.0       # inside the perimeter wall
FOOTPRINT = {"cone": (0.3, 0.3), "barrier": (1.55, 0.35), "car": (1.0, 2.4)}  # half sizes


# Prefab expansion, as the loader does it -----------------------------------------------------
def expand(o, files, depth=0):
    if depth > 32:
        raise ValueError("prefab nesting too deep")
    if "prefab" in o:
        base = copy.deepcopy(files[o["prefab"]]["object"])
        base = expand(base, files, depth + 1)
        for k, v in o.items():
            if k in ("prefab", "components", "children", "set"):
                continue
            base[k] = copy.deepcopy(v)
        for c in o.get("components", []):
            for bc in base["components"]:
                if bc["type"] == c["type"]:
                    bc.update(copy.deepcopy(c))
                    break
            else:
                base["components"].append(copy.deepcopy(c))
        base.setdefault("children", [])
        base["children"] += [expand(copy.deepcopy(ch), files, depth + 1)
                             for ch in o.get("children", [])]
        for s in o.get("set", []):
            node = base
            for part in s["path"].split("/"):
                node = next(ch for ch in node.get("children", []) if ch["name"] == part)
            comp = next(c for c in node["components"] if c["type"] == s["component"])
            comp[s["field"]] = s["value"]
        return base
    o = dict(o)
    o["children"] = [expand(ch, files, depth + 1) for ch in o.get("children", [])]
    return o


class Node:
    def __init__(self, data, parent):
        self.data = data
        self.parent = parent
        self.children = [Node(ch, self) for ch in data.get("children", [])]

    @property
    def name(self):
        return self.data["name"]

    def path(self):
        return (self.parent.path() if self.parent else "") + "/" + self.name

    def comp(self, type_name):
        return next((c for c in self.data.get("components", []) if c["type"] == type_name), None)

    def child(self, name):
        return next((c for c in self.children if c.name == name), None)

    def walk(self):
        yield self
        for c in self.children:
            yield from c.walk()


def tree(scene_data, files):
    root = Node({"name": "", "children": [expand(o, files) for o in scene_data["objects"]]}, None)
    root.path = lambda: ""
    return root


def resolve(root, base, path):
    if path.startswith("/"):
        node, parts = root, path[1:].split("/")
    else:
        node, parts = base, path.split("/")
    for part in parts:
        if part in ("", "."):
            continue
        node = node.parent if part == ".." else (node.child(part) if node else None)
        if node is None:
            return None
    return node


def check_refs(scene_path, root):
    problems = []

    def check(node, where, value):
        if isinstance(value, str) and value.startswith(REF_PREFIXES):
            if resolve(root, node, value) is None:
                problems.append("%s: %s: %s does not resolve" % (scene_path, where, value))
        elif isinstance(value, list):
            for v in value:
                check(node, where, v)
        elif isinstance(value, dict) and "target" in value:
            check(node, where + " (target)", value["target"])

    for node in root.walk():
        for c in node.data.get("components", []):
            for field, value in c.items():
                if field not in ("type", "enabled"):
                    check(node, "%s: %s.%s" % (node.path(), c["type"], field), value)
    return problems


# Layout checks ------------------------------------------------------------------------------
def check_car(where, car):
    problems = []
    body = car.children[0] if car.children else None
    if not body or not body.children or not body.children[0].comp("Renderer"):
        problems.append("%s: child 0 / child 0 must be the painted renderer" % where)
    if len(car.children) < 2 or len(car.children[1].children) != 5:
        problems.append("%s: child 1 must hold the five rim sets" % where)
    else:
        active = [i for i, s in enumerate(car.children[1].children) if s.data.get("active", True)]
        if active != [0]:
            problems.append("%s: exactly rim set 0 starts active, found %s" % (where, active))
    return problems


def check_level(where, level, course):
    problems = []
    stat = level.comp("LevelStat")
    gates = level.child("Gates")
    if not stat or not gates or not gates.comp("CheckOn"):
        return ["%s: needs LevelStat and a Gates holder with CheckOn" % where]
    if stat["chkpoint"] != len(gates.children):
        problems.append("%s: chkpoint %d but %d gates" % (where, stat["chkpoint"],
                                                          len(gates.children)))
    if not 1 <= len(gates.children) <= 15:
        problems.append("%s: the gate sequencer opens at most 15 gates" % where)
    for i, g in enumerate(gates.children):
        vol = g.comp("BoxCollider")
        on = vol is not None and vol.get("enabled", True)
        if not g.comp("Checkpoint") or vol is None or not vol.get("isTrigger"):
            problems.append("%s: gate must carry Checkpoint and a trigger box" % g.path())
        if on != (i == 0):
            problems.append("%s: only the first gate starts open" % g.path())
        if len(g.children) < 2:
            problems.append("%s: a gate needs its marker and its arch" % g.path())
        elif g.children[0].data.get("active", True) != (i == 0):
            problems.append("%s: only the first gate's marker starts shown" % g.path())
    bay = level.child("Bay")
    vol = bay.comp("BoxCollider") if bay else None
    if not bay or not bay.comp("Parking") or vol is None or vol.get("enabled", True):
        problems.append("%s: the bay needs Parking and a trigger volume that starts off" % where)
    for o in level.child("Obstacles").children:
        if o.data.get("tag") != "Enemy" or not o.comp("BoxCollider"):
            problems.append("%s: obstacles are tagged Enemy and carry their collider" % o.path())
    problems += check_course(where, course)
    return problems


def seg_dist(px, pz, a, b):
    ax, az = a
    bx, bz = b
    dx, dz = bx - ax, bz - az
    L2 = dx * dx + dz * dz
    t = 0.0 if L2 == 0 else max(0.0, min(1.0, ((px - ax) * dx + (pz - az) * dz) / L2))
    return math.hypot(px - (ax + t * dx), pz - (az + t * dz))


def route_dist(px, pz, route):
    return min(seg_dist(px, pz, a, b) for a, b in zip(route, route[1:]))


def footprint_points(o):
    """Points along an obstacle's long axis with the radius that covers its footprint."""
    hw, hl = FOOTPRINT[o["kind"]]
    a = math.radians(o["yaw"])
    # Local +X is the barrier's length; a car's length is its local Z.
    if o["kind"] == "barrier":
        ax, az, half, rad = math.cos(a), -math.sin(a), hw, hl
    else:
        ax, az, half, rad = math.sin(a), math.cos(a), hl, hw
    n = max(1, int(half / 0.5))
    pts = [(o["x"] + ax * half * (i / n), o["z"] + az * half * (i / n)) for i in range(-n, n + 1)]
    return pts, rad


def check_course(where, c):
    problems = []
    for x, z in c.route:
        if abs(x) > LOT_LIMIT or abs(z) > LOT_LIMIT:
            problems.append("%s: route leaves the lot at (%.1f, %.1f)" % (where, x, z))
            break
    # The autopilot's own way into the bay must be as clear as the designed one.
    auto = c.approach + c.autopilot_legs()
    for x, z in auto:
        if abs(x) > LOT_LIMIT or abs(z) > LOT_LIMIT:
            problems.append("%s: autopilot leaves the lot at (%.1f, %.1f)" % (where, x, z))
            break
    for o in c.obstacles:
        pts, rad = footprint_points(o)
        d = min(min(route_dist(px, pz, c.route), route_dist(px, pz, auto)) for px, pz in pts) - rad
        if d < CAR_HALF_WIDTH + 0.2:
            problems.append("%s: %s at (%.1f, %.1f) is %.2f m from the route" %
                            (where, o["kind"], o["x"], o["z"], d))
    problems += bypasses(where, c)
    for x, z in c.coins:
        if route_dist(x, z, c.route) > 1.5:
            problems.append("%s: coin at (%.1f, %.1f) is off the route" % (where, x, z))
    # At 20 km/h with no time lost the course must fit easily inside the limit.
    if c.length() / (20 / 3.6) + 4 > c.time_limit() * 0.6:
        problems.append("%s: time limit %d s is too tight for %.0f m" %
                        (where, c.time_limit(), c.length()))
    return problems


def bypasses(where, c):
    """Slaloms that a straight line between the gates around them clears: the route there is
    not forced."""
    problems = []
    idx = []
    for gx, gz, _ in c.gates:
        idx.append(min(range(len(c.route)),
                       key=lambda k: math.hypot(c.route[k][0] - gx, c.route[k][1] - gz)))
    half = c.cfg["gate_width"] / 2 - CAR_HALF_WIDTH  # where a car can cross a gate
    offsets = [half * (k / 4.0) for k in range(-4, 5)]
    for n in range(len(c.gates) - 1):
        (ax, az, ayaw), (bx, bz, byaw) = c.gates[n], c.gates[n + 1]
        section = c.route[idx[n]:idx[n + 1] + 1]
        if len(section) < 2 or not any(idx[n] <= k < idx[n + 1] for k in c.forced):
            continue  # no slalom or chicane between these gates
        near = [o for o in c.obstacles
                if min(seg_dist(o["x"], o["z"], p, q) for p, q in zip(section, section[1:])) < 6]
        arx, arz = math.cos(math.radians(ayaw)), -math.sin(math.radians(ayaw))
        brx, brz = math.cos(math.radians(byaw)), -math.sin(math.radians(byaw))
        clear = None
        for oa in offsets:
            for ob in offsets:
                a = (ax + arx * oa, az + arz * oa)
                b = (bx + brx * ob, bz + brz * ob)
                if all(min(seg_dist(px, pz, a, b) for px, pz in footprint_points(o)[0]) -
                       footprint_points(o)[1] > CAR_HALF_WIDTH for o in near):
                    clear = (oa, ob)
                    break
            if clear:
                break
        if clear:
            problems.append("%s: gates %d to %d can be driven straight past their obstacles "
                            "(%+.1f m to %+.1f m across the gates)" %
                            (where, n + 1, n + 2, clear[0], clear[1]))
    return problems


def check_all(files, courses):
    problems = []
    scenes = {p: v for p, v in files.items() if p.startswith("scenes/")}
    roots = {}
    for path, data in scenes.items():
        try:
            roots[path] = tree(data, files)
        except (KeyError, StopIteration, ValueError) as e:
            problems.append("%s: cannot expand prefabs: %r" % (path, e))
            continue
        problems += check_refs(path, roots[path])
    gp = roots.get("scenes/gameplay.json")
    if gp:
        for i in range(1, 6):
            car = resolve(gp, gp, "/Cars/Car%d" % i)
            where = car.path()
            problems += check_car(where, car)
            if car.data.get("layer") != 8 or not car.comp("RigidBody") or not car.comp("FailGame") \
                    or not car.comp("CarController") or not car.comp("BoxCollider"):
                problems.append("%s: a level car needs layer 8, RigidBody, BoxCollider, "
                                "CarController and FailGame" % where)
        for holder, diff in (("/EasyLevels", "easy"), ("/HardLevels", "hard")):
            levels = resolve(gp, gp, holder).children
            mine = [c for c in courses if c.difficulty == diff]
            if len(levels) != 9:
                problems.append("%s: needs 9 levels, has %d" % (holder, len(levels)))
            for level, course in zip(levels, mine):
                problems += check_level(level.path(), level, course)
        for holder in ("/EasyStarts", "/HardStarts"):
            if len(resolve(gp, gp, holder).children) != 9:
                problems.append("%s: needs 9 start points" % holder)
    mm = roots.get("scenes/main_menu.json")
    if mm:
        for i in range(1, 6):
            problems += check_car("MainMenu car %d" % i,
                                  resolve(mm, mm, "/Showroom/Turntable/Car%d" % i))
    return problems
