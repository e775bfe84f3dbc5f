"""The designed levels of the difficulty flow: 9 Easy, 9 Hard. Every level starts at the lot's
entrance heading north; the turtle of course.py lays the route, its gates and obstacles."""
from .course import Course


def easy_levels():
    L = []

    c = Course(1, "easy", "First Drive",
               "Learn to drive: straight ahead through two wide gates and forwards into a "
               "wide bay. No obstacles.")
    c.message(1, "FollowGates", ahead=3).fwd(12).coin().fwd(6).gate().fwd(8).coin().fwd(8)
    c.gate().fwd(2).message(2, "FollowGates", "ParkHere").park_ahead(gap=5)
    L.append(c)

    c = Course(2, "easy", "Gentle Curve",
               "A long right-hand curve through three gates; cones mark the outside of the "
               "bend. Forwards into the bay.")
    c.fwd(14).gate().coins_ahead(2).fwd(8).lane_on(half=6.5, left=True, right=False)
    c.turn(45, 20).gate().coin(ahead=4).turn(45, 20).lane_off().fwd(6).gate()
    c.message(1, "ParkHere").park_ahead(gap=4)
    L.append(c)

    c = Course(3, "easy", "Between Neighbours",
               "A left turn, then park forwards between two parked cars. Touching a parked "
               "car is a crash.")
    c.fwd(16).gate().fwd(8).turn(-60, 18).gate().coins_ahead(2).turn(-30, 18).fwd(6).gate()
    c.message(1, "MindCars").fwd(2).park_ahead(gap=5, neighbours=True)
    L.append(c)

    c = Course(4, "easy", "Cone Lane",
               "A straight lane of cones, a right angle turn and a bay between cars.")
    c.fwd(10).gate().lane_on().fwd(24).lane_off().gate().coin().fwd(4).turn(90, 12).gate()
    c.coins_ahead(3).fwd(14).gate().fwd(2).park_ahead(gap=4, neighbours=True)
    L.append(c)

    c = Course(5, "easy", "First Reverse",
               "Four gates and a right turn, then drive past the bay on the left and reverse "
               "into it.")
    c.fwd(12).gate().fwd(14).gate().coins_ahead(2).fwd(10).turn(90, 12).gate()
    c.obstacle("cone", -4.5, 4).obstacle("cone", 4.5, 4).fwd(10).gate()
    c.message(1, "ReverseIn").fwd(3).park_reverse("left", ahead=6)
    L.append(c)

    c = Course(6, "easy", "Roundabout",
               "Round a cone island (five gates), out to the west and forwards into the bay.")
    c.fwd(14).gate().fwd(6).turn(45, 10).turn(-90, 12).island(5.5).gate().coin(ahead=3)
    c.turn(-90, 12).gate().turn(45, 10).fwd(8).gate().coins_ahead(2).fwd(10).gate().fwd(2)
    c.park_ahead(gap=4)
    L.append(c)

    c = Course(7, "easy", "Slalom",
               "Weave through a four-cone slalom, turn left and reverse between two cars.")
    c.fwd(12).gate().fwd(6).message(1, "Slalom").weave(4, 3.4, 10).gate().fwd(8)
    c.turn(-90, 12).gate().coins_ahead(2).fwd(10).gate().fwd(10).gate()
    c.fwd(3).park_reverse("right", ahead=6, neighbours=True)
    L.append(c)

    c = Course(8, "easy", "Chicane",
               "Six gates: a barrier chicane, a cone lane round a bend and a reverse into the "
               "bay.")
    c.fwd(12).gate().fwd(4).chicane().gate().fwd(8).gate().lane_on().turn(90, 14).lane_off()
    c.gate().coins_ahead(3).fwd(14).gate().fwd(10).gate().fwd(3)
    c.park_reverse("left", ahead=6)
    L.append(c)

    c = Course(9, "easy", "Easy Finale",
               "Everything so far: slalom, chicane, two turns and a reverse between parked "
               "cars.")
    c.fwd(10).gate().fwd(4).weave(3, 3.4, 10).gate().fwd(6).turn(-90, 12).gate().fwd(4)
    c.chicane().gate().coins_ahead(2).fwd(6).turn(90, 12).gate().fwd(10).gate().fwd(3)
    c.park_reverse("right", ahead=6, neighbours=True)
    L.append(c)
    return L


def hard_levels():
    L = []

    c = Course(1, "hard", "Narrow Lane",
               "A narrow cone lane round a 90 degree bend; forwards between parked cars.")
    c.fwd(10).gate().lane_on().fwd(18).turn(45, 14).gate().turn(45, 14).fwd(8).lane_off()
    c.gate().coins_ahead(2).fwd(10).gate().fwd(2).park_ahead(gap=4, neighbours=True)
    L.append(c)

    c = Course(2, "hard", "Zig-Zag",
               "Five gates on a zig-zag of 60 degree bends, cones on the outside of each bend, "
               "then reverse into the bay.")
    c.fwd(10).gate().fwd(6).lane_on(half=5.0, left=True, right=False).turn(60, 10).lane_off()
    c.gate().fwd(8).lane_on(half=5.0, left=False, right=True).turn(-120, 10).lane_off().gate()
    c.fwd(8).lane_on(half=5.0, left=True, right=False).turn(60, 10).lane_off().gate()
    c.coins_ahead(2).fwd(10).gate().fwd(3).park_reverse("right", ahead=6)
    L.append(c)

    c = Course(3, "hard", "Long Slalom",
               "A six-cone slalom at a tighter pitch, a right turn and a tight forward bay.")
    c.fwd(10).gate().fwd(4).weave(6, 3.0, 9).gate().fwd(6).turn(90, 10).gate().coins_ahead(2)
    c.fwd(10).gate().fwd(6).gate().fwd(2).park_ahead(gap=4, neighbours=True)
    L.append(c)

    c = Course(4, "hard", "Double Chicane",
               "Two barrier chicanes, a left turn and a reverse between parked cars.")
    c.fwd(10).gate().fwd(4).chicane(3.0, 14, inner=0.0).gate()
    c.fwd(8).chicane(3.0, 14, inner=0.0).gate()
    c.fwd(4).turn(-90, 10).gate().coins_ahead(2).fwd(10).gate().fwd(8).gate().fwd(3)
    c.park_reverse("left", ahead=6, neighbours=True)
    L.append(c)

    c = Course(5, "hard", "Roundabout Run",
               "In a cone lane to a roundabout, half way round it and out west in a lane to a "
               "reverse bay.")
    c.fwd(10).gate().lane_on().fwd(22).lane_off().gate().turn(40, 9).turn(-90, 11)
    c.island(4.5).gate().coin(ahead=3).turn(-90, 11).gate().turn(40, 9).coins_ahead(2)
    c.fwd(6).gate().lane_on().fwd(16).lane_off().gate().fwd(3).park_reverse("right", ahead=6)
    L.append(c)

    c = Course(6, "hard", "Hairpins",
               "Two hairpin bends in cone lanes, six gates, and a bay between cars.")
    c.fwd(8).gate().fwd(20).gate().lane_on(half=4.2).turn(180, 10).lane_off().gate()
    c.coins_ahead(2).fwd(16).gate().lane_on(half=4.2).turn(-180, 10).lane_off().gate()
    c.fwd(14).gate().fwd(2).park_ahead(gap=4, neighbours=True)
    L.append(c)

    c = Course(7, "hard", "Corridor",
               "Seven gates in a cone corridor with two right angles, then a reverse into a "
               "tight bay.")
    c.fwd(8).gate().lane_on().fwd(16).gate().fwd(8).turn(90, 9).gate().fwd(12).gate()
    c.turn(-90, 9).gate().fwd(12).lane_off().gate().coins_ahead(2).fwd(10).gate().fwd(3)
    c.park_reverse("left", ahead=6, neighbours=True)
    L.append(c)

    c = Course(8, "hard", "Obstacle Course",
               "Slalom, chicane and a cone lane round a bend, seven gates, and a reverse between "
               "cars.")
    c.fwd(8).gate().fwd(4).weave(4, 3.0, 9).gate().fwd(4).chicane(3.0, 14, inner=0.0).gate()
    c.lane_on().turn(90, 11).lane_off().gate().fwd(8).gate().coins_ahead(2).fwd(8).gate()
    c.fwd(8).gate().fwd(3).park_reverse("right", ahead=6, neighbours=True)
    L.append(c)

    c = Course(9, "hard", "Master Parker",
               "Eight gates: slalom, hairpin, chicane and a corridor, short on time, ending in "
               "a reverse between parked cars.")
    c.fwd(8).gate().fwd(4).weave(4, 3.0, 9).gate().fwd(4).lane_on(half=4.2).turn(-180, 10)
    c.lane_off().gate().fwd(6).chicane(3.0, 14, inner=0.0).gate().fwd(4).turn(90, 10).gate()
    c.lane_on().fwd(14).lane_off().gate().coins_ahead(2).fwd(8).gate().turn(90, 10).gate()
    c.fwd(3).park_reverse("left", ahead=6, neighbours=True)
    L.append(c)
    return L
