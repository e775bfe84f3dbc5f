"""A turtle for designing courses: it drives the route, drops gates, coins and lane cones on the
way, and ends in a parking bay. The route it records is what the checks measure (length for
the time limit, clearance of every obstacle)."""
import math

from .core import yaw_of

EASY = dict(gate_width=8.0, lane_half=4.8, bay_w=4.6, bay_d=7.0, speed=4.0, margin=25.0,
            reverse_extra=12.0, gate_prefab="prefabs/gate_wide.json",
            bay_prefab="prefabs/bay_wide.json")
HARD = dict(gate_width=6.0, lane_half=3.7, bay_w=3.5, bay_d=6.2, speed=5.0, margin=10.0,
            reverse_extra=8.0, gate_prefab="prefabs/gate.json", bay_prefab="prefabs/bay.json")

# Every level starts at the lot's entrance: a crash before the first gate relocates the car to
# the scene's initial relocation point, and one shared start keeps that point right for all.
START = (0.0, -95.0)
START_YAW = 0.0


def heading_vec(yaw):
    a = math.radians(yaw)
    return math.sin(a), math.cos(a)


def right_vec(yaw):
    dx, dz = heading_vec(yaw)
    return dz, -dx


class Course:
    def __init__(self, number, difficulty, title, intent):
        self.number = number
        self.difficulty = difficulty
        self.cfg = EASY if difficulty == "easy" else HARD
        self.title = title
        self.intent = intent
        self.x, self.z = START
        self.yaw = START_YAW
        self.route = [(self.x, self.z)]  # driven polyline, start to bay centre
        self.reversed_legs = 0
        self.gates = []      # (x, z, yaw)
        self.coins = []      # (x, z)
        self.obstacles = []  # dicts: kind, x, z, yaw (+ paint for parked cars)
        self.forced = []     # route index where each slalom or chicane starts
        self.messages = []   # (x, z, yaw, messageNo, first panel, second panel)
        self.paint = []      # (x, z, yaw, w, d): neighbour bay outlines
        self.bay = None      # dict: x, z, mouth_yaw
        self.lane = None     # lane half width while lane cones are being laid
        self.lane_sides = (True, True)
        self._lane_acc = 0.0
        self.turn_time = 0.0  # seconds the bends and swerves cost over straight driving

    # Driving -----------------------------------------------------------------------------
    def _step_to(self, nx, nz):
        seg = math.hypot(nx - self.x, nz - self.z)
        if self.lane:
            self._lay_lane(seg)
        self.x, self.z = nx, nz
        self.route.append((nx, nz))

    def _lay_lane(self, seg):
        spacing = 3.0
        yaw = self.yaw
        d = spacing - self._lane_acc
        hx, hz = heading_vec(yaw)
        rx, rz = right_vec(yaw)
        while d <= seg:
            px, pz = self.x + hx * d, self.z + hz * d
            if not self._near_gate(px, pz, 2.5):
                left, right = self.lane_sides
                if left:
                    self.obstacles.append(dict(kind="cone", x=px - rx * self.lane,
                                               z=pz - rz * self.lane, yaw=0))
                if right:
                    self.obstacles.append(dict(kind="cone", x=px + rx * self.lane,
                                               z=pz + rz * self.lane, yaw=0))
            d += spacing
        self._lane_acc = seg - (d - spacing)

    def _near_gate(self, px, pz, dist):
        return any(math.hypot(px - gx, pz - gz) < dist for gx, gz, _ in self.gates)

    def fwd(self, d):
        hx, hz = heading_vec(self.yaw)
        self._step_to(self.x + hx * d, self.z + hz * d)
        return self

    def turn(self, deg, radius):
        """Arc of deg degrees (positive: right) on the given radius."""
        self.turn_time += 2.5 * abs(deg) / 90
        rx, rz = right_vec(self.yaw)
        s = 1 if deg > 0 else -1
        self.arc_center = (self.x + rx * s * radius, self.z + rz * s * radius, radius)
        n = max(2, int(abs(deg) // 15))
        step = deg / n
        for _ in range(n):
            # Chord of one arc step, driven along the mean heading of the step.
            chord = 2 * radius * math.sin(math.radians(abs(step)) / 2)
            self.yaw += step / 2
            hx, hz = heading_vec(self.yaw)
            self._step_to(self.x + hx * chord, self.z + hz * chord)
            self.yaw += step / 2
        return self

    def weave(self, count, amplitude, spacing):
        """A slalom: cones on the centre line every spacing metres, passed left and right in
        turn; ends back on the centre line with the heading unchanged. A barrier runs out from
        each cone on the side it is not passed, so the slalom cannot be driven straight along
        one side of the cones."""
        hx, hz = heading_vec(self.yaw)
        rx, rz = right_vec(self.yaw)
        ox, oz = self.x, self.z
        half = 1.55  # half a barrier's 3.1 m
        self.forced.append(len(self.route) - 1)
        for i in range(1, count + 1):
            side = 1 if i % 2 else -1
            cx, cz = ox + hx * spacing * i, oz + hz * spacing * i
            self.obstacles.append(dict(kind="cone", x=cx, z=cz, yaw=0))
            # Two barriers across the road from the cone out: passing on that side means a
            # swing far wider than the slalom's own.
            for reach in (0.3 + half, 0.3 + 3 * half):
                self.obstacles.append(dict(kind="barrier", x=cx - rx * side * reach,
                                           z=cz - rz * side * reach, yaw=self.yaw))
            self._step_to(cx + rx * side * amplitude, cz + rz * side * amplitude)
        self._step_to(ox + hx * spacing * (count + 1), oz + hz * spacing * (count + 1))
        self.turn_time += 1.0 * count
        return self

    def chicane(self, offset=3.5, spacing=12.0, inner=0.5):
        """Two walls across alternate halves of the road, each from inner metres past the
        centre line outwards; the route swerves round their inner ends. Wide gates need the
        walls to reach further across, or a straight line between the gates clears both."""
        hx, hz = heading_vec(self.yaw)
        rx, rz = right_vec(self.yaw)
        ox, oz = self.x, self.z
        half = 1.55   # half a barrier's 3.1 m
        self.forced.append(len(self.route) - 1)
        for i, side in ((1, 1), (2, -1)):
            ahead = spacing * (i - 0.5)
            cx, cz = ox + hx * ahead, oz + hz * ahead
            for reach in (half - inner, 3 * half - inner):
                self.obstacles.append(dict(kind="barrier", x=cx + rx * side * reach,
                                           z=cz + rz * side * reach, yaw=self.yaw))
            self._step_to(cx - rx * side * offset, cz - rz * side * offset)
        self._step_to(ox + hx * spacing * 2, oz + hz * spacing * 2)
        self.turn_time += 2.0
        return self

    def island(self, radius, count=10):
        """A ring of cones round the centre of the last arc (a roundabout island)."""
        cx, cz, _ = self.arc_center
        for i in range(count):
            a = 2 * math.pi * i / count
            self.obstacles.append(dict(kind="cone", x=cx + radius * math.cos(a),
                                       z=cz + radius * math.sin(a), yaw=0))
        self.islands = getattr(self, "islands", []) + [(cx, cz, radius)]
        return self

    # Placing -----------------------------------------------------------------------------
    def gate(self):
        self.gates.append((self.x, self.z, self.yaw))
        return self

    def coin(self, lateral=0.0, ahead=0.0):
        hx, hz = heading_vec(self.yaw)
        rx, rz = right_vec(self.yaw)
        self.coins.append((self.x + hx * ahead + rx * lateral, self.z + hz * ahead + rz * lateral))
        return self

    def coins_ahead(self, count, spacing=4.0, lateral=0.0, first=3.0):
        for i in range(count):
            self.coin(lateral, first + i * spacing)
        return self

    def obstacle(self, kind, lateral, ahead, yaw_offset=0.0, **kw):
        hx, hz = heading_vec(self.yaw)
        rx, rz = right_vec(self.yaw)
        self.obstacles.append(dict(kind=kind, x=self.x + hx * ahead + rx * lateral,
                                   z=self.z + hz * ahead + rz * lateral,
                                   yaw=self.yaw + yaw_offset, **kw))
        return self

    def lane_on(self, half=None, left=True, right=True):
        self.lane = half or self.cfg["lane_half"]
        self.lane_sides = (left, right)
        self._lane_acc = 0.0
        return self

    def lane_off(self):
        self.lane = None
        return self

    def message(self, number, first, second=None, ahead=0.0):
        hx, hz = heading_vec(self.yaw)
        self.messages.append((self.x + hx * ahead, self.z + hz * ahead, self.yaw, number, first,
                              second))
        return self

    # Ending in the bay -------------------------------------------------------------------
    def _place_bay(self, cx, cz, mouth_yaw, neighbours):
        # The route up to here is the part a driver follows before lining up for the bay.
        self.approach = list(self.route)
        self.bay = dict(x=cx, z=cz, mouth_yaw=mouth_yaw)
        if neighbours:
            w = self.cfg["bay_w"]
            rx, rz = right_vec(mouth_yaw)
            for side, paint in ((-1, "PaintCar3"), (1, "PaintCar2")):
                nx, nz = cx + rx * side * (w + 0.15), cz + rz * side * (w + 0.15)
                self.paint.append((nx, nz, mouth_yaw, w, self.cfg["bay_d"]))
                # Parked cars face into their bays, nose to the back line.
                self.obstacles.append(dict(kind="car", x=nx, z=nz, yaw=mouth_yaw + 180,
                                           paint=paint))

    def park_ahead(self, gap=4.0, neighbours=False):
        """The bay straight ahead; drive in forwards."""
        d = self.cfg["bay_d"]
        hx, hz = heading_vec(self.yaw)
        cx, cz = self.x + hx * (gap + d / 2), self.z + hz * (gap + d / 2)
        self._place_bay(cx, cz, self.yaw + 180, neighbours)
        self._step_to(cx, cz)
        return self

    def park_reverse(self, side, lateral=None, ahead=6.0, past=7.0, neighbours=False):
        """A bay beside the road on side ('left'/'right'): drive past it, then reverse in."""
        d = self.cfg["bay_d"]
        s = 1 if side == "right" else -1
        lat = lateral if lateral is not None else 3.0
        hx, hz = heading_vec(self.yaw)
        rx, rz = right_vec(self.yaw)
        # Bay centre: ahead along the road, its mouth on the road edge.
        mx, mz = self.x + hx * ahead + rx * s * lat, self.z + hz * ahead + rz * s * lat
        cx, cz = mx + rx * s * d / 2, mz + rz * s * d / 2
        mouth_yaw = yaw_of(-rx * s, -rz * s)
        self._place_bay(cx, cz, mouth_yaw, neighbours)
        # Past the bay, then back: out on the road, the mouth, the back of the bay.
        self._step_to(self.x + hx * (ahead + past), self.z + hz * (ahead + past))
        self.reversed_legs += 1
        self._step_to(mx - rx * s * 2.5 + hx * 1.0, mz - rz * s * 2.5 + hz * 1.0)
        self._step_to(mx, mz)
        self._step_to(cx, cz)
        return self

    def park_side(self, side, lateral=None, ahead=8.0, neighbours=False):
        """A bay beside the road: turn in forwards."""
        d = self.cfg["bay_d"]
        s = 1 if side == "right" else -1
        lat = lateral if lateral is not None else 3.0
        hx, hz = heading_vec(self.yaw)
        rx, rz = right_vec(self.yaw)
        mx, mz = self.x + hx * ahead + rx * s * lat, self.z + hz * ahead + rz * s * lat
        cx, cz = mx + rx * s * d / 2, mz + rz * s * d / 2
        self._place_bay(cx, cz, yaw_of(-rx * s, -rz * s), neighbours)
        self._step_to(self.x + hx * (ahead - 3.0), self.z + hz * (ahead - 3.0))
        self._step_to(mx - rx * s * 1.0, mz - rz * s * 1.0)
        self._step_to(cx, cz)
        self.turn_time += 2.0
        return self

    def autopilot_legs(self):
        """The points the autopilot drives after the approach (see platform/autopilot.cpp): for a
        forward bay a point 4 m before it, then the bay; for a reverse bay 4 m and 10 m out of
        its mouth, then straight back into it."""
        b = self.bay
        if self.reversed_legs:
            fx, fz = heading_vec(b["mouth_yaw"])
            return [(b["x"] + fx * 4, b["z"] + fz * 4), (b["x"] + fx * 10, b["z"] + fz * 10),
                    (b["x"], b["z"])]
        fx, fz = heading_vec(b["mouth_yaw"] + 180)
        return [(b["x"] - fx * 4, b["z"] - fz * 4), (b["x"], b["z"])]

    def parked_yaw(self):
        """The way a parked car faces: into the bay forwards, out of its mouth reversed."""
        return self.bay["mouth_yaw"] + (0 if self.reversed_legs else 180)

    # Measures ----------------------------------------------------------------------------
    def length(self):
        return sum(math.hypot(b[0] - a[0], b[1] - a[1]) for a, b in zip(self.route, self.route[1:]))

    def time_limit(self):
        c = self.cfg
        t = self.length() / c["speed"] + self.turn_time + c["reverse_extra"] * self.reversed_legs
        t += 4.0 + c["margin"]  # the parking gauge and the 1.5 s pause run on the clock
        return int(math.ceil(t / 5.0) * 5)
