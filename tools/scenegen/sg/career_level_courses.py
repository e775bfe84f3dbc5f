"""The 14 designed career levels. Every level starts at the lot's entrance heading north, as
the career car stands there at the start of every level; the turtle of course.py lays the
route, its gates and obstacles, and the career additions here put up direction signs and
kerbs."""
import math

from .course import Course, heading_vec, right_vec

CAREER = dict(gate_width=7.0, lane_half=4.4, bay_w=4.4, bay_d=6.8, speed=4.5, margin=15.0,
              reverse_extra=10.0)

# Gates per career level, as the level controller stores them.
GATES = [4, 6, 8, 8, 7, 6, 9, 8, 9, 12, 3, 3, 3, 3]


class CareerCourse(Course):
    def __init__(self, number, title, intent):
        super().__init__(number, "career", title, intent)
        self.cfg = CAREER
        self.signs = []   # (x, z, yaw, sign name)
        self.kerbs = []   # (x, z, yaw, length): kerb stones along the road edge
        self.kerb = None  # half width of the road while kerbs are laid

    def _step_to(self, nx, nz):
        if self.kerb:
            seg = math.hypot(nx - self.x, nz - self.z)
            if seg > 0.5:
                mx, mz = (self.x + nx) / 2, (self.z + nz) / 2
                yaw = math.degrees(math.atan2(nx - self.x, nz - self.z))
                rx, rz = right_vec(yaw)
                for s in (-1, 1):
                    self.kerbs.append((mx + rx * s * self.kerb, mz + rz * s * self.kerb, yaw,
                                       seg))
        super()._step_to(nx, nz)

    def kerbs_on(self, half=5.0):
        self.kerb = half
        return self

    def kerbs_off(self):
        self.kerb = None
        return self

    def sign(self, name, ahead=0.0):
        """A sign trigger across the road here: driving through it along the route puts the
        named sign (Left, Right, Straight, Parking, Petrol, ...) on the HUD."""
        hx, hz = heading_vec(self.yaw)
        self.signs.append((self.x + hx * ahead, self.z + hz * ahead, self.yaw, name))
        return self


def career_levels():
    L = []

    c = CareerCourse(1, "Open Lot", "Four wide gates across the open lot, one right turn, and "
                     "forwards into the bay. Nothing to hit.")
    c.sign("Straight", ahead=4).fwd(12).gate().fwd(14).gate().fwd(6).sign("Right").fwd(8)
    c.turn(90, 14).gate().fwd(10).gate().sign("Parking").fwd(2).park_ahead(gap=5)
    L.append(c)

    c = CareerCourse(2, "Kerbed Road", "Six gates on a kerbed road with a left and a right "
                     "turn; the kerbs mark the road, the cones at the corners end the run.")
    c.fwd(10).gate().kerbs_on().fwd(16).gate().sign("Left").fwd(4).turn(-90, 14).gate()
    c.obstacle("cone", -6.5, 4).fwd(12).gate().kerbs_off().sign("Right").turn(90, 12).gate()
    c.fwd(10).gate().sign("Parking").fwd(2).park_ahead(gap=4)
    L.append(c)

    c = CareerCourse(3, "Neighbours", "Eight gates round two bends, then forwards between two "
                     "parked cars: touching one is a crash.")
    c.fwd(10).gate().fwd(10).gate().sign("Right").fwd(4).turn(90, 14).gate().fwd(10).gate()
    c.sign("Left").turn(-90, 14).gate().fwd(10).gate().fwd(8).gate().sign("Left")
    c.turn(-90, 14).gate().sign("Parking").fwd(4).park_ahead(gap=5, neighbours=True)
    L.append(c)

    c = CareerCourse(4, "First Reverse", "Eight gates through a cone lane, then drive past the "
                     "bay and reverse into it.")
    c.fwd(10).gate().lane_on().fwd(14).gate().fwd(12).gate().lane_off().sign("Right").fwd(4)
    c.turn(90, 14).gate().fwd(10).gate().fwd(10).gate().sign("Left").turn(-90, 14).gate()
    c.fwd(8).gate().sign("Parking").fwd(3).park_reverse("left", ahead=6)
    L.append(c)

    c = CareerCourse(5, "Slalom", "Weave through a four-cone slalom, seven gates, and park "
                     "forwards between cars.")
    c.fwd(12).gate().fwd(6).sign("Straight").weave(4, 3.4, 10).gate().fwd(8).gate()
    c.sign("Left").turn(-90, 14).gate().fwd(20).gate().sign("Right")
    c.turn(90, 14).gate().fwd(8).gate().sign("Parking").fwd(2)
    c.park_ahead(gap=5, neighbours=True)
    L.append(c)

    c = CareerCourse(6, "Tight Turns", "Two hairpins in cone lanes, six gates, and a reverse "
                     "into the bay.")
    c.fwd(8).gate().fwd(18).gate().sign("Right").lane_on(half=5.0).turn(180, 12).lane_off()
    c.gate().fwd(16).gate().sign("Left").lane_on(half=5.0).turn(-180, 12).lane_off().gate()
    c.fwd(12).gate().sign("Parking").fwd(3).park_reverse("right", ahead=6)
    L.append(c)

    c = CareerCourse(7, "Chicane Run", "Nine gates: a barrier chicane, a slalom and two turns, "
                     "then forwards between cars.")
    c.fwd(10).gate().fwd(4).chicane().gate().fwd(8).gate().sign("Left").turn(-90, 14).gate()
    c.fwd(6).weave(3, 3.4, 10).gate().fwd(6).gate().sign("Right").turn(90, 14).gate()
    c.fwd(10).gate().fwd(8).gate().sign("Parking").fwd(2).park_ahead(gap=5, neighbours=True)
    L.append(c)

    c = CareerCourse(8, "Roundabout", "Round a cone island, out to the west past the petrol "
                     "sign, eight gates, and a reverse into the bay.")
    c.fwd(14).gate().fwd(6).sign("Right").turn(45, 10).turn(-90, 12).island(5.5).gate()
    c.turn(-90, 12).gate().turn(45, 10).fwd(6).gate().sign("Petrol").fwd(12).gate()
    c.sign("Left").turn(-90, 14).gate().fwd(10).gate().fwd(8).gate().sign("Parking").fwd(3)
    c.park_reverse("right", ahead=6)
    L.append(c)

    c = CareerCourse(9, "Service Road", "Nine gates along the service road (fuel, wash), a "
                     "chicane, and a reverse between parked cars.")
    c.fwd(10).gate().sign("Fuel").fwd(12).gate().fwd(4).chicane().gate().sign("Wash")
    c.fwd(10).gate().sign("Right").turn(90, 14).gate().fwd(10).gate().sign("WashWarning")
    c.fwd(10).gate().sign("Left").turn(-90, 14).gate().fwd(10).gate().sign("Parking").fwd(3)
    c.park_reverse("left", ahead=6, neighbours=True)
    L.append(c)

    c = CareerCourse(10, "Grand Tour", "Twelve gates round the whole lot: kerbs, a slalom, a "
                     "chicane and four turns, ending forwards between cars.")
    c.fwd(10).gate().kerbs_on().fwd(14).gate().fwd(10).gate().kerbs_off().fwd(4)
    c.weave(3, 3.4, 10).gate().sign("Right").turn(90, 14).gate().fwd(12).gate()
    c.sign("Right").turn(90, 14).gate().fwd(6).chicane().gate().fwd(8).gate()
    c.sign("Left").turn(-90, 14).gate().fwd(10).gate().sign("Left").turn(-90, 14).gate()
    c.sign("Parking").fwd(4).park_ahead(gap=5, neighbours=True)
    L.append(c)

    c = CareerCourse(11, "Squeeze", "Three gates down a narrow cone lane and forwards into a "
                     "bay between two parked cars.")
    c.fwd(10).gate().lane_on(half=3.6).fwd(20).gate().fwd(14).lane_off().gate()
    c.sign("Parking").fwd(2).park_ahead(gap=4, neighbours=True)
    L.append(c)

    c = CareerCourse(12, "Back In", "Three gates and a reverse between two parked cars.")
    c.fwd(14).gate().sign("Right").turn(90, 14).gate().fwd(12).gate().sign("Parking").fwd(3)
    c.park_reverse("left", ahead=6, neighbours=True)
    L.append(c)

    c = CareerCourse(13, "Hairpin Bay", "Three gates round a tight hairpin in a cone lane, then "
                     "reverse into the bay.")
    c.fwd(12).gate().fwd(10).sign("Left").lane_on(half=5.0).turn(-180, 11).lane_off().gate()
    c.fwd(14).gate().sign("Parking").fwd(3).park_reverse("right", ahead=6)
    L.append(c)

    c = CareerCourse(14, "Final Exam", "Slalom, chicane and a reverse between cars in three "
                     "gates, on the tightest clock of the career.")
    c.fwd(8).gate().fwd(4).weave(4, 3.2, 9).gate().fwd(4).chicane(3.2, 11).gate()
    c.sign("Parking").fwd(3).park_reverse("right", ahead=6, neighbours=True)
    L.append(c)
    return L
