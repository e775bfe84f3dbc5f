#!/usr/bin/env python3
"""Checks bench/run_all's reading of benchmark output: lines of two builds paired into one,
the README table's cells from today's and an older program's output, and the order of runs."""
import importlib.machinery
import importlib.util
import os
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
loader = importlib.machinery.SourceFileLoader("run_all", os.path.join(HERE, "run_all"))
spec = importlib.util.spec_from_loader("run_all", loader)
run_all = importlib.util.module_from_spec(spec)
loader.exec_module(run_all)

PHYSICS_NOW = """\
physics step,   1x level (30 props, 0 awake, 0 fallen): engine layer 12.1 us (its own work outside Bullet's step 0.42 us), plain Bullet 11.6 us (its step 11.5 us), overhead 1.044x; cars 0.024 mm apart after 1400 steps
physics step,  10x level (300 props, 0 awake, 0 fallen): engine layer 54.4 us (its own work outside Bullet's step 1.09 us), plain Bullet 48.8 us (its step 48.6 us), overhead 1.115x; cars 0.024 mm apart after 1400 steps
physics step, 100x level (3000 props, 0 awake, 2 fallen): engine layer 504.6 us (its own work outside Bullet's step 6.03 us), plain Bullet 447.4 us (its step 447.3 us), overhead 1.128x; cars 0.024 mm apart after 1400 steps
"""
PHYSICS_OLD = """\
physics step, 1x level: engine layer 11.9 us (Bullet's own step in it 11.4 us), plain Bullet 11.6 us (11.5 us), overhead 1.02x
physics step, 10x level: engine layer 70.2 us (Bullet's own step in it 65.3 us), plain Bullet 62.3 us (61.9 us), overhead 1.13x
"""


def table_row(row_name, what_start):
    return next(t for t in run_all.TABLE if t[2] == row_name and t[0].startswith(what_start))


def results_of(row_name, before_texts, after_texts):
    results = {}
    for label, texts in (("before", before_texts), ("after", after_texts)):
        r = run_all.Result()
        r.texts = texts
        results[label] = r
    return {row_name: results}


class SideBySide(unittest.TestCase):
    def summary(self, *runs):
        return run_all.summarise([run_all.figure_lines(t) for t in runs])

    def test_pairs_lines_that_read_alike_whatever_their_column_widths(self):
        before = self.summary("load GamePlay     9.50 ms first\nstore page 3.0 us\n",
                              "load GamePlay    10.50 ms first\nstore page 3.0 us\n")
        after = self.summary("load GamePlay  5.00 ms first\nstore page 3.0 us\nnew line 1 ms\n",
                             "load GamePlay  5.00 ms first\nstore page 3.0 us\nnew line 1 ms\n")
        lines = run_all.side_by_side(before, after)
        self.assertEqual(lines[0], "load GamePlay  10.00 [9.50-10.50] -> 5.00 (0.50x) ms first")
        self.assertEqual(lines[1], "store page 3.0 us")  # the same in both: said once
        self.assertEqual(lines[2], "after only:  new line 1 ms")

    def test_a_line_whose_words_change_between_runs_is_flagged(self):
        lines = run_all.summarise([["target 60 fps: met 1"], ["target 60 fps: NOT met 1"]])
        self.assertIn("differed in 1 runs", run_all.render_line(lines[0]))


class ReadmeCells(unittest.TestCase):
    def test_physics_rows_read_todays_and_the_older_programs_output(self):
        results = results_of("physics", [PHYSICS_OLD, PHYSICS_OLD], [PHYSICS_NOW, PHYSICS_NOW])
        _, _, names, cells = table_row("physics", "physics step")
        self.assertEqual(run_all.cell(cells, [names], results, "after"),
                         "12.1 / 54.4 / 504.6 us vs 11.6 / 48.8 / 447.4 us: 1.044 / 1.115 / 1.128x")
        self.assertEqual(run_all.cell(cells, [names], results, "before"),
                         "11.9 / 70.2 us vs 11.6 / 62.3 us: 1.02 / 1.13x (no 100x)")
        _, _, names, cells = table_row("physics", "the engine's own work")
        self.assertEqual(run_all.cell(cells, [names], results, "after"), "0.42 / 1.09 / 6.03 us")
        # The older program printed the step and Bullet's part of it: their difference.
        self.assertEqual(run_all.cell(cells, [names], results, "before"), "0.50 / 4.90 us (no 100x)")
        _, _, names, cells = table_row("physics", "props awake")
        self.assertEqual(run_all.cell(cells, [names], results, "after"), "0 / 0, 0 / 0, 0 / 2")
        self.assertEqual(run_all.cell(cells, [names], results, "before"), "(not printed by this build)")

    def test_figures_are_medians_with_their_spread(self):
        runs = [PHYSICS_NOW.replace("12.1 us", v + " us") for v in ("12.1", "14.0", "11.0")]
        results = results_of("physics", [PHYSICS_OLD], runs)
        _, _, names, cells = table_row("physics", "physics step")
        self.assertTrue(run_all.cell(cells, [names], results, "after").startswith("12.1 [11.0-14.0] / 54.4 /"))

    def test_a_build_without_the_program_says_so(self):
        results = results_of("pref-commit", [], ["store commit, quiet disk p50 1 us p99 2 us"])
        results["pref-commit"]["before"].missing = "no pref_commit_bench in this build"
        _, _, names, cells = table_row("pref-commit", "a preference commit")
        self.assertEqual(run_all.cell(cells, [names], results, "before"), "(no pref_commit_bench in this build)")


class Runs(unittest.TestCase):
    def builds(self, folder, labels):
        out = []
        for label in labels:
            b = run_all.Build.__new__(run_all.Build)
            b.label, b.folder, b.source, b._help = label, folder, folder, ""
            out.append(b)
        return out

    def run_logged(self, prints):
        """Runs a row twice on a before and an after build whose programs print prints[label];
        returns the results and the order the runs came in."""
        with tempfile.TemporaryDirectory() as folder:
            log = os.path.join(folder, "log")
            script = "import sys; open(%r, 'a').write(sys.argv[1] + ' '); print(sys.argv[2])" % log
            row = run_all.Row("t", lambda b, d: [sys.executable, "-c", script, b.label, prints[b.label]],
                              expect=r"^figure")
            results, loads = run_all.run_row(row, self.builds(folder, ("before", "after")), 2,
                                             lambda what: None)
            with open(log) as f:
                return results, loads, f.read().split()

    def test_builds_take_turns(self):
        results, loads, order = self.run_logged({"before": "figure 1", "after": "figure 2"})
        self.assertEqual(order, ["before", "after", "before", "after"])
        self.assertEqual([len(results[k].texts) for k in ("before", "after")], [2, 2])
        self.assertEqual(len(loads), 8)  # before and after each run

    def test_an_older_program_that_ignores_an_option_is_not_counted(self):
        results, _, order = self.run_logged({"before": "other 1", "after": "figure 2"})
        # Its output lacks the figure after the first run: it is not run again.
        self.assertEqual(order, ["before", "after", "after"])
        self.assertEqual(results["before"].texts, [])
        self.assertIn("prints no line matching", results["before"].missing)

    def test_a_failing_run_is_reported_with_its_last_lines(self):
        with tempfile.TemporaryDirectory() as folder:
            row = run_all.Row("t", lambda b, d: [sys.executable, "-c", "print('boom'); raise SystemExit(3)"])
            results, _ = run_all.run_row(row, self.builds(folder, ("after",)), 3, lambda what: None)
        self.assertEqual(results["after"].texts, [])
        self.assertIn("exit 3", results["after"].failed)
        self.assertIn("boom", results["after"].failed)


if __name__ == "__main__":
    unittest.main()
