"""The career level scene (build index 1): the five career cars under "SelectionObjects", the 14
designed levels under "Levels", one safe-location group per level, an endless-mode area, the
level screen tagged "UI" with the child layout the controller addresses by index, the driving
controls tagged "Player", the tutorial, the sign panel and the waypoint arrow."""
from .core import (obj, comp, shape, box_collider, binding, scene, WORLD_MATERIALS,
                   CAR_MATERIALS, UI_COLORS, r)
from .course import START, START_YAW
from .career_level_courses import career_levels, GATES, CAREER
from . import career_level_cars as careercars
from . import level_effects as effects
from . import docs
from . import gameplay
from . import parking_aids
from . import props
from . import replay_bar
from . import settings_page
from . import splash
from . import stars
from . import ui

GM = "/GameManager"
UI_ROOT = "/HUD"
SIGNS = ["Left", "Right", "Straight", "Petrol", "Parking", "Fuel", "Wash", "WashWarning"]
SIGN_LOOK = {  # what each HUD sign shows, and its colour
    "Left": ("\u2190 LEFT", "blue"), "Right": ("RIGHT \u2192", "blue"),
    "Straight": ("\u2191 STRAIGHT", "blue"), "Petrol": ("PETROL", "orange"),
    "Parking": ("P  PARK", "green"), "Fuel": ("FUEL", "orange"), "Wash": ("CAR WASH", "blue"),
    "WashWarning": ("WASH AHEAD", "red"),
}
CAR_Y = 0.7  # a car's resting height, where cars and safe spots stand
GAUGE = UI_ROOT + "/ParkingGauge"


def gm(handler):
    return binding(GM, handler, component="GamePlay")


def show_hide(path, handler):
    return binding(path, handler, component="ShowHide")


# Cars ----------------------------------------------------------------------------------------
def career_cars():
    kids = []
    for i, c in enumerate(careercars.CAREER_CARS):
        a, b, h = c["stats"]
        comps = careercars.driving_components(c) + [comp(
            "CareerCar", vehicleName=c["title"], Body="./Body/Paint",
            Colors=careercars.palette(c), Acceleration=a, Braking=b, Handling=h)]
        kids.append({"prefab": careercars.prefab_path(c), "name": "Car%d" % (i + 1),
                     "tag": "Car", "active": i == 0,
                     "position": [START[0], CAR_Y, START[1]], "rotation": [0, START_YAW, 0],
                     "components": comps,
                     "children": [effects.car_flare_zone(c["length"], c["width"])]})
    return obj("SelectionObjects", children=kids)


# Levels --------------------------------------------------------------------------------------
def gate_prefab():
    """A career gate: child 0 is the armed look (arch lit, marker), child 1 the idle look (a
    grey arch); the volume starts off. The level controller arms a level's first gate."""
    w = CAREER["gate_width"]
    hw = w / 2
    y0 = -props.GATE_ORIGIN_Y
    h = props.GATE_HEIGHT

    def arch(name, lit):
        mat = "GateGreen" if lit else "GateIdle"
        kids = [
            shape("PostL", "Box", "GateWhite", (-hw, y0 + h / 2, 0), (0.3, h, 0.3)),
            shape("PostR", "Box", "GateWhite", (hw, y0 + h / 2, 0), (0.3, h, 0.3)),
            shape("Banner", "Box", mat, (0, y0 + h - 0.3, 0), (w, 0.6, 0.2)),
            shape("Line", "Box", mat, (0, y0 + 0.015, 0), (w, 0.02, 0.4), shadows=False),
        ]
        if lit:
            kids.append(shape("Arrow", "Arrow", "Marker", (0, y0 + h + 1.3, 0), (1.2, 1.2, 1.2),
                              rot=(90, 0, 0), shadows=False))
            kids.append(shape("Glow", "Box", "Marker", (0, y0 + 0.02, 0), (w - 0.6, 0.02, 0.8),
                              shadows=False))
        return obj(name, children=kids, active=not lit)

    return {"object": obj("Gate", comps=[
        box_collider((w, h, 1.5), center=(0, y0 + h / 2, 0), trigger=True, enabled=False),
        comp("CareerGate"),
    ], children=[arch("Armed", True), arch("Idle", False)])}


GATE_PREFAB = "prefabs/career_gate.json"


def bay(c):
    """The graded bay at a car's pivot height, its forward axis into the bay; its volume comes
    on once the level's last gate is passed."""
    w, d = CAREER["bay_w"], CAREER["bay_d"]
    b = c.bay
    y = -0.6  # the ground, from the car's pivot height
    return obj("Bay", pos=(b["x"], 0.6, b["z"]), rot=(0, b["mouth_yaw"] + 180, 0), comps=[
        box_collider((w, 2.0, d), center=(0, 0.4, 0), trigger=True, enabled=False),
        comp("PreciseParking", Parking=GAUGE),
    ], children=[
        shape("Fill", "Box", "BayPaint", (0, y + 0.008, 0), (w, 0.012, d), shadows=False),
        obj("Outline", pos=(0, y, 0), children=[props.bay_outline(w, d)]),
        shape("Target", "Box", "BayLetter", (0, y + 0.02, 0), (0.6, 0.02, 0.6), shadows=False),
    ])


def kerb_stones(c):
    kids = []
    for i, (x, z, yaw, length) in enumerate(c.kerbs):
        # Low enough for every car's wheels to roll over and its body to clear.
        kids.append(obj("Kerb%d" % (i + 1), pos=(x, 0.05, z), rot=(0, yaw, 0),
                        comps=[box_collider((0.4, 0.1, length))], children=[
                            shape("Stone", "Box", "Kerb", (0, 0, 0), (0.4, 0.1, length))]))
    return obj("Kerbs", children=kids)


def sign_triggers(c):
    kids = []
    for i, (x, z, yaw, name) in enumerate(c.signs):
        kids.append(obj("Sign%d%s" % (i + 1, name), pos=(x, 0, z), rot=(0, yaw, 0), comps=[
            box_collider((16, 3, 1.5), center=(0, 1.5, 0), trigger=True),
            comp("Direction")]))
    return obj("Signs", children=kids)


def level_object(c):
    n = len(c.gates)
    gates = []
    for i, (x, z, yaw) in enumerate(c.gates):
        after = "../Gate%d" % (i + 2) if i + 1 < n else "../Bay"
        gates.append({"prefab": GATE_PREFAB, "name": "Gate%d" % (i + 1),
                      "position": r([x, props.GATE_ORIGIN_Y, z]), "rotation": r([0, yaw, 0], 2),
                      "components": [comp("CareerGate", number=i + 1, next=after)]})
    obstacles = []
    counts = {}
    for o in c.obstacles:
        counts[o["kind"]] = counts.get(o["kind"], 0) + 1
        name = "%s%d" % (o["kind"].capitalize(), counts[o["kind"]])
        if o["kind"] == "cone":
            obstacles.append({"prefab": "prefabs/cone.json", "name": name,
                              "position": r([o["x"], 0, o["z"]])})
        elif o["kind"] == "barrier":
            obstacles.append({"prefab": "prefabs/barrier.json", "name": name,
                              "position": r([o["x"], 0, o["z"]]),
                              "rotation": r([0, o["yaw"], 0], 2)})
        elif o["kind"] == "car":
            obstacles.append(gameplay.parked_car(name, o))
    markings = [gameplay._outline("Neighbour%d" % (i + 1), x, z, yaw, w, d)
                for i, (x, z, yaw, w, d) in enumerate(c.paint)]
    # Child 0 is the first gate: the controller arms it and the arrow starts from it.
    kids = gates + [bay(c), obj("Obstacles", children=obstacles), kerb_stones(c),
                    sign_triggers(c), obj("Paint", children=markings),
                    gameplay.autopilot_hint(c)]
    return obj("Level%d" % c.number, active=False, comps=[stars.thresholds(c)], children=kids)


def safe_locations(c):
    """The relocation spots of a level: its root at the entrance (a valid spot, and the
    nearest one before the first gate) and one spot on each gate, facing along the route."""
    spots = [obj("Spot%d" % (i + 1), pos=(x, CAR_Y, z), rot=(0, yaw, 0))
             for i, (x, z, yaw) in enumerate(c.gates)]
    return obj("SafeLocations%d" % c.number, pos=(START[0], CAR_Y, START[1]),
               rot=(0, START_YAW, 0), active=False, comps=[comp("SafeLocationManager")],
               children=spots)


def endless_area():
    """Free driving for the "Endless" mode: a slalom, a barrier chicane and the service signs
    round the lot, with a relocation service of its own. Shown only outside "Career" mode."""
    x0, z0 = START
    cones = [{"prefab": "prefabs/cone.json", "name": "Cone%d" % (i + 1),
              "position": [x0, 0, z0 + 40 + 10 * i]}
             for i in range(6)]
    barriers = [{"prefab": "prefabs/barrier.json", "name": "Barrier%d" % (i + 1),
                 "position": [x0 + (3.5 if i % 2 == 0 else -3.5), 0, z0 + 120 + 12 * i],
                 "rotation": [0, 90, 0]} for i in range(2)]
    signs = []
    for i, (name, dz) in enumerate((("Straight", 20), ("Petrol", 100), ("Fuel", 110),
                                    ("WashWarning", 150), ("Wash", 160))):
        signs.append(obj("Sign%d%s" % (i + 1, name), pos=(x0, 0, z0 + dz), comps=[
            box_collider((16, 3, 1.5), center=(0, 1.5, 0), trigger=True), comp("Direction")]))
    spots = [obj("Spot%d" % (i + 1), pos=(x0 + 8, CAR_Y, z0 + 30 * (i + 1))) for i in range(5)]
    fx = [effects.covered_deck("CoveredDeck", x0, z0 + 107),
          effects.light_group("BarrierLamps", (x0 + 3.5, 1.4, z0 + 120)),
          effects.road_arrows("RoadArrows", (x0, 0.02, z0 + 75))]
    return obj("EndlessArea", comps=[comp("EndlessArea")], children=[
        obj("Effects", children=fx),
        obj("Obstacles", children=cones + barriers),
        obj("Signs", children=signs),
        obj("SafeLocations", pos=(x0, CAR_Y, z0), comps=[comp("SafeLocationManager")],
            children=spots),
    ])


# Level screen --------------------------------------------------------------------------------
# Draw order of the level screen's layers: the panels keep their fixed child places under the
# screen's root, so each modal layer draws over the HUD through a canvas of its own.
ORDER_DIALOG, ORDER_TUTORIAL, ORDER_HELP, ORDER_LOADING = 2, 3, 4, 5


def dialog(name, title, subtitle, buttons, title_color, extra=None, room=0):
    """A modal panel whose child 0 is the box with its title and whose buttons follow as
    children 1, 2, ... in the order the controller wires them; room is extra height under the
    subtitle for the extra content."""
    h, box_kids, y, step = gameplay.dialog_layout(title, subtitle, len(buttons), title_color,
                                                  room)
    box = ui.panel("Box", box_kids + list(extra or []), rect_comp=ui.rect(0, 0, 620, h),
                   color=UI_COLORS["panelLight"], radius=18)
    kids = [box]
    for b in buttons:
        kids.append(b(y))
        y -= step
    return ui.panel(name, kids, color=UI_COLORS["dim"], active=False,
                    extra=[comp("ShowHide"), comp("Canvas", sortOrder=ORDER_DIALOG)])


# As wide as the difficulty flow's dialog buttons: at 4:3 a wider one reaches the corner where
# the advert rectangle goes.
def btn(name, caption, color, bindings=(), w=340):
    return lambda y: ui.button(name, caption, ui.rect(0, y, w, 60), list(bindings), color=color)


def highlight():
    """The tutorial's glow over a display, off until the tutorial's step about it; it passes
    presses through to the display's own button."""
    return obj("Highlight", comps=[ui.stretch(-6), comp(
        "Image", enabled=False, color=[1.0, 0.8, 0.2, 0.35], cornerRadius=16,
        raycastTarget=False)])


def stat_box(name, caption, value_name, value, x, anchor, w=180, extra=None, glow=False):
    # The value is child 0: the countdown text is the first text of the time bar.
    return ui.panel(name, [
        ui.label(value_name, value, ui.rect(0, -10, w, 44), size=36, bold=True),
        ui.label("Caption", caption, ui.rect(0, 24, w, 26), size=18, color=UI_COLORS["textDim"],
                 bold=True),
    ] + ([highlight()] if glow else []), rect_comp=ui.rect(x, -56, w, 84, anchor=anchor), color=UI_COLORS["panel"], radius=12,
        extra=extra)


def continue_panel():
    # Beside the title, in the box's top left corner.
    timer = ui.label("Countdown", "10", ui.rect(-235, 64, 120, 80), size=64, bold=True,
                     color=UI_COLORS["gold"])
    timer["components"].append(comp("Timer"))
    return dialog("Continue", "CRASHED!", "Back on the road at the nearest safe spot?", [
        btn("ContinueButton", "CONTINUE", UI_COLORS["orange"], [gm("ResumeFromHit")], w=460),
    ], UI_COLORS["orange"], extra=[timer])


def sign_panel():
    kids = []
    for name in SIGNS:
        text, color = SIGN_LOOK[name]
        kids.append(ui.panel(name, [ui.label("Text", text, ui.stretch(), size=30, bold=True)],
                             rect_comp=ui.rect(0, -170, 300, 64, anchor=(0.5, 1)),
                             color=UI_COLORS[color], radius=14, active=(name == "Straight")))
    return obj("Directions", tag="Directions", comps=[ui.stretch()], children=kids)


def tutorial():
    """The five-step walkthrough: Ready (in the intro), then Next after each step; its object is
    shown by the controller one frame after start while "Tutorial" is missing."""
    T = UI_ROOT + "/Tutorial"
    top = UI_ROOT + "/"
    # Each hint lights the glow on the display it explains while its step shows.
    hint = lambda name, text, x, y, anchor, target, w=420: ui.panel(name, [
        ui.label("Text", text, ui.stretch(8), size=22, bold=True, color=UI_COLORS["gold"])],
        rect_comp=ui.rect(x, y, w, 70, anchor=anchor), color=UI_COLORS["panel"], radius=12,
        active=False, extra=[comp("HighLight", RefrenceImage=top + target + "/Highlight")])
    intro_text = ui.label("Typed", "", ui.rect(0, 40, 700, 120), size=30, bold=True)
    intro_text["components"].append(comp(
        "TypeOutScript", FinalText="Welcome, driver. Pass every gate, then park in the bay "
        "before the clock runs out.", TypeRate=0.04, RandomCharactor="_"))
    intro = ui.panel("Intro", [
        intro_text,
        ui.button("Ready", "READY", ui.rect(0, -80, 300, 64),
                  [binding(T, "NextItem", component="Tutorial")], color=UI_COLORS["green"]),
    ], rect_comp=ui.rect(0, 0, 820, 300), color=UI_COLORS["panelLight"], radius=18)
    # The direction sign stands at the top centre, 138 to 202 below the top: the time hint
    # fits left of it under the clock on a 4:3 screen, the gates hint goes below it.
    steps = [
        hint("TimeHint", "Your time: park before it runs out", 170, -145, (0, 1), "TimeBar",
             w=300),
        hint("CheckPointHint", "Gates passed out of the level's gates", -100, -250, (0.5, 1),
             "CheckpointBox"),
        hint("CameraModeHint", "Change the camera view", -360, -260, (1, 1), "CameraButton"),
        hint("CameraSettingHint", "Pick how you steer", -360, -330, (1, 1), "ControlsButton"),
    ]
    nxt = ui.button("Next", "NEXT", ui.rect(0, 120, 300, 64, anchor=(0.5, 0)),
                    [binding(T, "NextItem", component="Tutorial"),
                     show_hide(T + "/Next", "Hide")], color=UI_COLORS["blue"], active=False)
    nxt["components"].append(comp("ShowHide"))
    return obj("Tutorial", comps=[ui.stretch(), comp("Canvas", sortOrder=ORDER_TUTORIAL), comp(
        "Tutorial", CurrentIndex=0, TutorialHelper=UI_ROOT + "/TutorialHelper",
        Drv_Controls=UI_ROOT + "/DrivingControls",
        PauseButton=[top + "PauseButton"],
        Time=[top + "TimeBar", T + "/TimeHint"],
        CheckPoint=[top + "CheckpointBox", T + "/CheckPointHint"],
        CameraMode=[top + "CameraButton", T + "/CameraModeHint"],
        CameraSetting=[top + "ControlsButton", T + "/CameraSettingHint"],
        Ready=T + "/Intro/Ready", Next=T + "/Next")], children=[intro] + steps + [nxt])


def controls_dialog():
    P = UI_ROOT + "/ControlsPanel"
    return dialog("ControlsPanel", "CONTROLS", "How do you want to steer?", [
        btn("SteeringButton", "STEERING WHEEL", UI_COLORS["blue"],
            [gm("Steering"), show_hide(P, "Hide")]),
        btn("ButtonsButton", "BUTTONS", UI_COLORS["blue"], [gm("Button"), show_hide(P, "Hide")]),
        btn("TiltButton", "TILT", UI_COLORS["blue"], [gm("Tilt"), show_hide(P, "Hide")]),
    ], UI_COLORS["text"])


def hud():
    P = UI_ROOT + "/"
    pause = dialog("Pause", "PAUSED", None, [
        btn("ResumeButton", "RESUME", UI_COLORS["green"], [show_hide(P + "Pause", "Hide")]),
        btn("RestartButton", "RESTART", UI_COLORS["blue"]),
        btn("MenuButton", "MAIN MENU", UI_COLORS["grey"]),
    ], UI_COLORS["text"])
    # "Watch replay" comes after the buttons the controller wires by child index.
    watch = lambda name, caption, color: btn(name, caption, color, [gm("WatchReplay")])
    fail = dialog("Fail", "LEVEL FAILED", "Out of time, or out of continues.", [
        btn("RestartButton", "RESTART", UI_COLORS["green"]),
        btn("MenuButton", "MAIN MENU", UI_COLORS["grey"]),
        replay_bar.watch_button(watch),
    ], UI_COLORS["red"])
    # The results summary in the room under the subtitle; the wallet ends the subtitle's line,
    # which keeps a box of four buttons inside a 720-high screen with the top strip clear.
    room = stars.SUMMARY_ROOM
    complete_buttons = [
        btn("NextButton", "NEXT LEVEL", UI_COLORS["green"]),
        btn("RestartButton", "RESTART", UI_COLORS["blue"]),
        btn("MenuButton", "MAIN MENU", UI_COLORS["grey"]),
        replay_bar.watch_button(watch),
    ]
    _, _, first_y, _ = gameplay.dialog_layout("PARKED!", "Level complete. Your coins:",
                                              len(complete_buttons), UI_COLORS["green"], room)
    complete = dialog("Complete", "PARKED!", "Level complete. Your coins:", complete_buttons,
                      UI_COLORS["green"], room=room,
                      extra=[stars.results_summary(gameplay.room_centre(first_y, room))])
    box = complete["children"][0]
    subtitle = next(k for k in box["children"] if k["name"] == "Subtitle")
    line = subtitle["components"][0]
    line_y = line["anchoredPosition"][1]
    line.update(anchoredPosition=[-70, line_y], sizeDelta=[420, 36])
    subtitle["components"][1]["alignment"] = "MiddleRight"
    box["children"].append(ui.label("Wallet", "0", ui.rect(225, line_y, 150, 40), size=30,
                                    bold=True, color=UI_COLORS["gold"], align="MiddleLeft"))
    # The graded bay shows it the first time the car is inside; it draws its own track.
    gauge = obj("ParkingGauge", active=False, comps=[
        ui.rect(0, 70, 420, 34, anchor=(0.5, 0)),
        comp("Slider", minValue=0.0, maxValue=2.0, value=0.0, interactable=False)])
    controls = gameplay.driving_controls()
    controls["tag"] = "Player"
    controls["components"].append(comp("CanvasGroup", alpha=1.0, interactable=True,
                                       blocksRaycasts=True))
    helper = ui.panel("TutorialHelper", [], color=[0, 0, 0, 0.35], active=False,
                      extra=[comp("Canvas", sortOrder=ORDER_TUTORIAL)])
    kids = [
        # children 0 to 4; GamePlay runs the loading bar itself
        pause, fail, complete, continue_panel(), ui.loading_screen(ORDER_LOADING, component=False),
        stat_box("TimeBar", "TIME", "Time", "00:00", 110, (0, 1), glow=True),
        stat_box("CheckpointBox", "GATES", "Checkpoints", "0/0", -100, (0.5, 1), glow=True),
        stat_box("CoinBox", "COINS", "Coins", "0", 100, (0.5, 1)),
        ui.button("PauseButton", "II", ui.rect(-60, -56, 84, 84, anchor=(1, 1)),
                  [gm("Pause"), show_hide(P + "Pause", "Show")], color=UI_COLORS["grey"],
                  size=34),
        ui.button("CameraButton", "VIEW", ui.rect(-150, -130, 260, 50, anchor=(1, 1)),
                  [binding("/MainCamera", "nextView", component="ChaseCamera")],
                  color=UI_COLORS["grey"], size=20, children=[highlight()]),
        ui.button("ControlsButton", "CONTROLS", ui.rect(-150, -190, 260, 50, anchor=(1, 1)),
                  [show_hide(P + "ControlsPanel", "Show")], color=UI_COLORS["grey"], size=20,
                  children=[highlight()]),
        sign_panel(), gauge, controls, helper, tutorial(), controls_dialog(),
        parking_aids.hud(UI_ROOT, UI_ROOT + "/DrivingControls"),
    ]
    # Panels over everything else: the loading screen and the dialogs stay on top. The
    # controls help, which a first level opens together with the tutorial, is read first.
    help_panel = settings_page.help_panel(UI_ROOT)
    help_panel["components"].append(comp("Canvas", sortOrder=ORDER_HELP))
    kids.append(help_panel)
    return obj("HUD", tag="UI", comps=[comp("Canvas", sortOrder=1), ui.stretch(),
                                       settings_page.help_component(UI_ROOT, first_level=True)],
               children=kids)


# Manager, camera, scene ----------------------------------------------------------------------
def game_manager(levels):
    P = UI_ROOT + "/"
    return obj("GameManager", comps=[
        comp("GamePlay", activecar="/SelectionObjects/Car1",
             CheckPoint=P + "CheckpointBox/Checkpoints",
             Coins=[P + "CoinBox/Coins", P + "Complete/Box/Wallet"],
             SafeLocations=["/SafeLocations/SafeLocations%d" % c.number for c in levels],
             TutorialObject=P + "Tutorial",
             ContinuePrice=P + "Continue/ContinueButton/Label",
             Finish=["success", "park"], Collect=["checkpoint", "coin"]),
        comp("WaypointArrow"),
        comp("AudioSource"),
    ])


def camera():
    arrow = obj("WaypointArrow", pos=(0, -1.1, 5.5), children=[
        shape("Mesh", "Arrow", "Marker", (0, 0, 0), (0.7, 0.12, 1.1), shadows=False)])
    return obj("MainCamera", pos=(START[0], 3, START[1] - 7), rot=(12, 0, 0), comps=[
        comp("Camera", fieldOfView=60.0, farClip=600.0, background=[0.62, 0.8, 0.96, 1]),
        comp("ChaseCamera", target="/SelectionObjects/Car1", view=1),
        parking_aids.look_back(),
    ], children=[arrow])


def build():
    levels = career_levels()
    mats = dict(WORLD_MATERIALS)
    mats.update(CAR_MATERIALS)
    mats.update(careercars.CAREER_MATERIALS)
    mats["ParkedGrey"] = {"color": [0.55, 0.57, 0.6]}
    mats["ParkedTeal"] = {"color": [0.2, 0.55, 0.6]}
    mats["GateIdle"] = {"color": [0.55, 0.58, 0.62]}
    objects = [
        gameplay.sun(), camera(),
        parking_aids.rear_camera(UI_ROOT, UI_ROOT + "/DrivingControls"),
        gameplay.environment(), career_cars(),
        obj("Levels", children=[level_object(c) for c in levels]),
        obj("SafeLocations", children=[safe_locations(c) for c in levels]),
        # Last: at creation the controller looks up what the objects before it hold.
        endless_area(), hud(), game_manager(levels), replay_bar.replay_bar(),
    ]
    mats.update(effects.EFFECT_MATERIALS)
    return scene("CareerLevel", objects, materials=mats, physics=effects.flare_physics()), levels


def outputs():
    """Every file of the career flow's level: relative path -> JSON value, and the courses."""
    files = {GATE_PREFAB: gate_prefab()}
    level_scene, levels = build()
    files["scenes/career_level.json"] = level_scene
    # The menu and the level keep build indexes 0 and 1, which the game loads by; the program
    # begins at the splash after them.
    files["scenes/career_splash.json"] = splash.build_career()
    files["builds/career.json"] = {"start": "CareerSplash", "scenes": [
        {"name": "CareerMenu", "file": "scenes/career_menu.json"},
        {"name": "CareerLevel", "file": "scenes/career_level.json"},
        {"name": "CareerSplash", "file": "scenes/career_splash.json"},
    ]}
    return files, levels


# Checks and the write-up ---------------------------------------------------------------------
def check(files, levels, settings):
    """The layout the career controller relies on, beyond what the generic checks cover."""
    problems = []
    times = settings.get("LevelsTime", [])
    for c in levels:
        where = "career level %d" % c.number
        if len(c.gates) != GATES[c.number - 1]:
            problems.append("%s: %d gates, the controller counts %d" %
                            (where, len(c.gates), GATES[c.number - 1]))
        if c.number > len(times) or times[c.number - 1] != c.time_limit():
            problems.append("%s: Resources/Settings.json LevelsTime[%d] must be %d s" %
                            (where, c.number - 1, c.time_limit()))
    return problems


DOC = """
# Levels of the career flow

Generated by `tools/scenegen/scenegen.py` from `tools/scenegen/sg/career_level_courses.py`
into the scene "CareerLevel" (`content/scenes/career_level.json`, build index 1 of
`content/builds/career.json`; build index 0 is the career menu).

## The scene

The career levels use the same walled lot as the difficulty flow and start at the same
entrance (0, -95), heading north, where the five career cars stand under `SelectionObjects`
(child i is car i, tagged "Car"; the level controller `GamePlay` shows the one stored under
"Vehicle" with its garage paint, wheel set and upgrades). Under `Levels` child n-1 is level n,
authored inactive; the controller switches on the stored level only. Each level's root has a
`LevelStars` with the bars of its second and third stars (seconds left and hits; every finished
park is precise enough), set from how the autopilot parks it:

- children 0 to N-1: the gates (`CareerGate`). Child 0 is the first gate, which the controller
  arms at start; passing gate k arms gate k+1 (after the last, the bay's volume), plays a pick-up
  sound and puts k/N on the HUD. The waypoint arrow leads to the next gate still to pass;
- `Bay` with `PreciseParking`: a blue bay at a car's pivot height, its forward axis into the
  bay, graded on the HUD gauge (0 to 2); a score of 1.45 finishes the park, which shows the
  complete panel and pays 2 x (coins + seconds left);
- `Obstacles`: cones, barriers and parked cars tagged "Enemy": touching one offers the paid
  continue (25, 50, 75, 100, 150, 250, then 500 coins) back to the nearest safe spot;
- `Kerbs`: low kerb stones along the road that every car rolls over (not obstacles);
- `Signs`: `Direction` triggers across the road that put the next sign (left, right,
  straight, parking, petrol, fuel, wash, wash ahead) on the HUD;
- `Autopilot`: a switched-off `Autopilot` with the route and the parking goal, for playtests.

`SafeLocations` holds one group per level (`SafeLocationManager` on its root at the entrance,
one spot on each gate facing along the route), switched on for the stored level. `EndlessArea`
is the free-driving ground of the "Endless" mode (a slalom, a chicane, service signs and its
own safe spots), shown only outside "Career", where the levels stay off and there is no clock.

## Time limits

`LevelsTime` in `content/Resources/Settings.json` holds the limits; the generator refuses a
value that differs from the one worked out from the route: its length at about 16 km/h, 2.5 s
per right angle of bends, 1 s per slalom cone, 2 s per chicane, 10 s per reverse into a bay,
4 s for the gauge and a margin of 15 s, rounded up to 5 s. Gates are 7 m wide, bays 4.4 m by
6.8 m, cone lanes 8.8 m wide unless a level narrows them.

| level | name | gates | obstacles | bay | route | at 20 km/h | limit |
|---|---|---|---|---|---|---|---|
"""


def docs_section(levels):
    out = [DOC]
    for c in levels:
        obs, bay = docs.obstacles_and_bay(c)
        out.append("| %d | %s | %d | %s | %s | %.0f m | %.0f s | %d s |\n" % (
            c.number, c.title, len(c.gates), obs, bay, c.length(), c.length() / (20 / 3.6),
            c.time_limit()))
    out.append("\n")
    for c in levels:
        out.append("**Career %d, %s.** %s\n\n" % (c.number, c.title, c.intent))
    return "".join(out)
