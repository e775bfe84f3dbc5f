"""Stars: each level's thresholds (from how the autopilot parks it, autopilot_parks.json), the
results summary of the complete panels, the stars and best time on the level buttons and the
star total on the main menus."""
import json
import math
import os

from .core import obj, comp, UI_COLORS
from . import ui

C = UI_COLORS
LIT = C["gold"]
DIM = [0.3, 0.32, 0.38, 1]
PARKS_FILE = os.path.normpath(os.path.join(os.path.dirname(__file__), "..",
                                           "autopilot_parks.json"))
# The career's graded bay finishes a park at 1.45 of 2, so every finished park grades at least
# this: the graded bay itself is the bar for parking well there.
CAREER_FINISH = 0.72
THIRD_STAR_SLACK = 1.25   # the third star allows a drive a quarter slower than the autopilot's
SECOND_STAR_SLACK = 2.0   # the second one twice as slow
PRECISION_SLACK = 0.05    # and a park a little less tidy
SECOND_PRECISION = 0.2


def _parks():
    with open(PARKS_FILE, encoding="utf-8") as f:
        return json.load(f)


PARKS = _parks()


def bars(c):
    """The star bars of a level: seconds left, hits and precision for two and three stars."""
    key = "%s%d" % (c.difficulty, c.number)
    if key not in PARKS:
        raise SystemExit("%s has no autopilot park in %s: run tools/scenegen/record_parks.py"
                         % (key, PARKS_FILE))
    park = PARKS[key]
    limit = c.time_limit()
    used = max(1, limit - park["left"])
    left3 = max(0, limit - int(math.ceil(used * THIRD_STAR_SLACK)))
    left2 = max(0, limit - int(math.ceil(used * SECOND_STAR_SLACK)))
    if c.difficulty == "career":
        p3 = p2 = CAREER_FINISH
    else:
        p3 = math.floor((park["precision"] - PRECISION_SLACK) * 100) / 100
        p2 = max(0.0, round(p3 - SECOND_PRECISION, 2))
    return dict(timeLeft2=left2, timeLeft3=left3, maxHits2=1, maxHits3=0,
                precision2=p2, precision3=p3)


def thresholds(c):
    return comp("LevelStars", **bars(c))


def star_row(name, y, size, step, x=0):
    """Three star images side by side, dim until a component lights them."""
    return ui.group(name, [ui.image("Star%d" % (i + 1), ui.rect((i - 1) * step, 0, size, size),
                                    DIM, sprite="star") for i in range(3)],
                    rect_comp=ui.rect(x, y, step * 2 + size, size))


def _row_paths(prefix):
    return [prefix + "/Star%d" % (i + 1) for i in range(3)]


SUMMARY_ROOM = 128  # height the summary takes in a complete panel's box


def results_summary(y):
    """The complete panel's summary, centred at y in its box: the stars, then time left, coins,
    hits and precision, then what the next star needs."""
    cells = [("TimeLeft", "TIME LEFT", "00:00"), ("Coins", "COINS", "+0"), ("Hits", "HITS", "0"),
             ("Precision", "PRECISION", "0%")]
    kids = [star_row("Stars", 42, 40, 52)]
    for i, (name, caption, value) in enumerate(cells):
        x = (i - 1.5) * 136
        kids.append(ui.group(name, [
            ui.label("Caption", caption, ui.rect(0, 12, 130, 20), size=14, bold=True,
                     color=C["textDim"]),
            ui.label("Value", value, ui.rect(0, -12, 130, 30), size=24, bold=True),
        ], rect_comp=ui.rect(x, -10, 130, 50)))
    kids.append(ui.label("NextStar", "", ui.rect(0, -51, 560, 24), size=18, bold=True,
                         color=LIT))
    fields = {name[0].lower() + name[1:]: "./%s/Value" % name for name, _, _ in cells}
    fields.update(nextStar="./NextStar", stars=_row_paths("./Stars"), lit=LIT, dim=DIM)
    return ui.group("Results", kids, rect_comp=ui.rect(0, y, 560, SUMMARY_ROOM),
                    extra=[comp("ResultsSummary", **fields)])


def badge(set_name, level, stars_y, best_y, width, star=24, step=30, best_size=15,
          hide_until_earned=False):
    """The children a level button gets, and the component that fills them: its best stars and
    best time."""
    kids = [star_row("Stars", stars_y, star, step),
            ui.label("Best", "", ui.rect(0, best_y, width, 22), size=best_size,
                     color=C["textDim"], bold=True)]
    return kids, comp("LevelBadge", set=set_name, level=level, stars=_row_paths("./Stars"),
                      best="./Best", lit=LIT, dim=DIM, row="./Stars",
                      hideUntilEarned=hide_until_earned)


def star_total(name, sets, levels, rect, size=22):
    """A plate with a star and the stars earned out of all there are ("31 / 54 stars")."""
    w = rect["sizeDelta"][0]
    return ui.panel(name, [
        ui.image("Icon", ui.rect(-w / 2 + 28, 0, 30, 30), LIT, sprite="star"),
        obj("Total", comps=[ui.rect(18, 0, w - 56, 40),
                            ui.text_comp("0 / %d stars" % (3 * levels * len(sets)), size,
                                         bold=True),
                            comp("StarTotal", sets=list(sets), levels=levels)]),
    ], rect_comp=rect, color=C["panel"], radius=14)
