#!/usr/bin/env python3
"""Tests of the content generator: the committed content is what the generator makes and passes
its layout checks, and each check catches the fault it exists for."""
import os
import subprocess
import sys
import unittest

sys.dont_write_bytecode = True  # keep the tree free of __pycache__

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)

import scenegen  # noqa: E402
from sg import validate  # noqa: E402
from sg.course import Course  # noqa: E402


def level(files, holder, n):
    gp = validate.tree(files["scenes/gameplay.json"], files)
    return validate.resolve(gp, gp, "/%s/Level%d" % (holder, n))


class CommittedContent(unittest.TestCase):
    def test_committed_files_are_current_and_pass_the_checks(self):
        r = subprocess.run([sys.executable, os.path.join(HERE, "scenegen.py"), "--check"],
                           capture_output=True, text=True)
        self.assertEqual(r.returncode, 0, r.stderr)

    def test_build_list_orders_splash_menu_level(self):
        files, _ = scenegen.outputs()
        names = [s["name"] for s in files["builds/difficulty.json"]["scenes"]]
        self.assertEqual(names, ["Splash", "MainMenu", "GamePlay"])

    def test_levels_get_harder(self):
        _, courses = scenegen.outputs()
        for diff in ("easy", "hard"):
            gates = [len(c.gates) for c in courses if c.difficulty == diff]
            self.assertEqual(gates, sorted(gates), diff)
        easy = {c.number: c for c in courses if c.difficulty == "easy"}
        hard = {c.number: c for c in courses if c.difficulty == "hard"}
        self.assertEqual(len(easy[1].gates), 2)
        self.assertFalse(easy[1].obstacles)
        # Hard allows less spare time per metre than the same Easy level.
        for n in range(1, 10):
            self.assertLess(hard[n].time_limit() / hard[n].length(),
                            easy[n].time_limit() / easy[n].length(), n)


class Checks(unittest.TestCase):
    def setUp(self):
        self.files, self.courses = scenegen.outputs()

    def problems(self):
        return validate.check_all(self.files, self.courses)

    def test_clean_content_has_no_problems(self):
        self.assertEqual(self.problems(), [])

    def test_obstacle_on_the_route_is_reported(self):
        c = self.courses[0]
        x, z = c.route[1]
        c.obstacles.append(dict(kind="cone", x=x + 0.5, z=z, yaw=0))
        self.assertTrue(any("from the route" in p for p in self.problems()))

    def test_barrier_across_the_route_is_reported_from_its_length(self):
        c = self.courses[0]
        x, z = c.route[1]
        # Its centre is 1.4 m off the route, but a barrier across the road reaches 1.5 m.
        c.obstacles.append(dict(kind="barrier", x=x + 1.4, z=z, yaw=0))
        self.assertTrue(any("barrier" in p for p in self.problems()))

    def test_chicane_a_straight_line_clears_is_reported(self):
        c = next(c for c in self.courses if c.difficulty == "easy" and c.number == 8)
        # Without the walls' inner pieces the road between the gates is open down the middle.
        c.obstacles = [o for o in c.obstacles if not (o["kind"] == "barrier" and abs(o["x"]) < 2)]
        self.assertTrue(any("Level8: gates 1 to 2 can be driven straight" in p
                            for p in self.problems()), self.problems())

    def test_unresolvable_reference_is_reported(self):
        gm = next(o for o in self.files["scenes/gameplay.json"]["objects"]
                  if o["name"] == "GameManager")
        gm["components"][0]["failpanel"] = "/HUD/NoSuchPanel"
        self.assertTrue(any("/HUD/NoSuchPanel does not resolve" in p for p in self.problems()))

    def test_broken_button_target_is_reported(self):
        menu = self.files["scenes/main_menu.json"]
        canvas = next(o for o in menu["objects"] if o["name"] == "Canvas")
        play = canvas["children"][0]["children"][3]
        play["components"][2]["onClick"][0]["target"] = "/Menu"
        self.assertTrue(any("(target)" in p for p in self.problems()))

    def test_gate_count_must_match_chkpoint(self):
        easy = next(o for o in self.files["scenes/gameplay.json"]["objects"]
                    if o["name"] == "EasyLevels")
        easy["children"][2]["components"][0]["chkpoint"] += 1
        self.assertTrue(any("chkpoint" in p for p in self.problems()))

    def test_only_the_first_gate_may_start_open(self):
        easy = next(o for o in self.files["scenes/gameplay.json"]["objects"]
                    if o["name"] == "EasyLevels")
        gates = easy["children"][0]["children"][0]["children"]
        gates[1]["prefab"] = gates[0]["prefab"]
        found = [p for p in self.problems() if "only the first gate" in p]
        self.assertEqual(len(found), 2, found)  # its volume and its marker

    def test_route_leaving_the_lot_is_reported(self):
        c = self.courses[3]
        c.route.append((0.0, 130.0))
        self.assertTrue(any("leaves the lot" in p for p in self.problems()))

    def test_tight_time_limit_is_reported(self):
        c = self.courses[0]
        c.cfg = dict(c.cfg, speed=50.0, margin=0.0)
        self.assertTrue(any("too tight" in p for p in self.problems()))

    def test_car_without_rim_sets_is_reported(self):
        car = self.files["prefabs/cars/car3.json"]["object"]
        car["children"][1]["children"].pop()
        found = [p for p in self.problems() if "rim sets" in p]
        self.assertEqual(len(found), 2, found)  # in the level and on the turntable


@unittest.skipUnless(os.environ.get("CARPARK_BIN"), "set CARPARK_BIN to the carpark binary")
class Flows(unittest.TestCase):
    """The scripts in flows/ run the real game headless on the committed content."""

    def test_flow_scripts_pass(self):
        import tempfile
        folder = os.path.join(HERE, "flows")
        content = os.path.normpath(os.path.join(HERE, "..", "..", "content"))
        for name in sorted(os.listdir(folder)):
            # Scripts named career_* drive the career flow.
            flow = "career" if name.startswith("career_") else "difficulty"
            with self.subTest(flow=name), tempfile.TemporaryDirectory() as data:
                r = subprocess.run([os.environ["CARPARK_BIN"], "--headless", "--flow", flow,
                                    "--script", os.path.join(folder, name), "--data-dir", data,
                                    "--content", content], capture_output=True, text=True)
                errors = [l for l in (r.stdout + r.stderr).splitlines() if "error" in l]
                self.assertEqual((r.returncode, errors), (0, []), name)


class Turtle(unittest.TestCase):
    def test_a_right_angle_turn_ends_heading_east_at_the_radius(self):
        c = Course(1, "easy", "t", "t")
        x0, z0 = c.x, c.z
        c.turn(90, 10)
        self.assertAlmostEqual(c.yaw, 90)
        self.assertAlmostEqual(c.x - x0, 10, places=6)
        self.assertAlmostEqual(c.z - z0, 10, places=6)

    def test_reverse_bay_sits_beside_the_road_with_its_mouth_on_it(self):
        c = Course(1, "easy", "t", "t")
        c.park_reverse("left", ahead=6)
        b = c.bay
        # Heading north, a bay on the left lies west of the road and opens to the east.
        self.assertLess(b["x"], c.route[0][0] - 3)
        self.assertAlmostEqual(b["mouth_yaw"] % 360, 90)
        self.assertEqual(c.reversed_legs, 1)
        self.assertEqual(c.route[-1], (b["x"], b["z"]))


if __name__ == "__main__":
    unittest.main()
