"""The level scene "GamePlay": five cars, 9 Easy and 9 Hard levels on one parking lot, the start
points, the HUD and its panels, the driving controls and a chase camera."""
from .core import (obj, comp, shape, box_collider, binding, scene, WORLD_MATERIALS,
                   CAR_MATERIALS, UI_COLORS, LAYER_PLAYER, r)
from .course import START, START_YAW
from .levels import easy_levels, hard_levels
from . import cars as carlib
from . import ui
from . import settings_page
from . import props
from . import parking_aids
from . import replay_bar
from . import stars

LOT_HALF = 110.0  # the lot is 220 m square, walled
ORDER_LOADING = 5  # the loading screen draws over the HUD and its panels
GM = "/GameManager"


def gm(handler):
    return binding(GM, handler, component="GameplayNew")


# Environment -------------------------------------------------------------------------------
def environment():
    kids = [obj("Ground", pos=(0, -0.5, 0), comps=[box_collider((2 * LOT_HALF, 1, 2 * LOT_HALF))],
                children=[shape("Surface", "Box", "Asphalt", (0, 0, 0),
                                (2 * LOT_HALF, 1, 2 * LOT_HALF))])]
    kids.append(shape("Grass", "Box", "Grass", (0, -0.55, 0),
                      (2 * LOT_HALF + 80, 1, 2 * LOT_HALF + 80)))
    # Perimeter wall: solid but not an obstacle of the course (no crash when scraped).
    walls = []
    sides = ((0, LOT_HALF, 2 * LOT_HALF + 1, 1), (0, -LOT_HALF, 2 * LOT_HALF + 1, 1),
             (LOT_HALF, 0, 1, 2 * LOT_HALF), (-LOT_HALF, 0, 1, 2 * LOT_HALF))
    for i, (x, z, sx, sz) in enumerate(sides):
        walls.append(obj("Wall%d" % (i + 1), pos=(x, 0.6, z), comps=[box_collider((sx, 1.2, sz))],
                         children=[shape("Concrete", "Box", "Concrete", (0, 0, 0), (sx, 1.2, sz)),
                                   shape("Cap", "Box", "KerbRed", (0, 0.65, 0),
                                         (sx + 0.05, 0.1, sz + 0.05))]))
    kids.append(obj("Walls", children=walls))
    # Entrance: a booth and a raised barrier arm beside the shared start.
    sx, sz = START
    kids.append(obj("Entrance", pos=(sx, 0, sz), children=[
        shape("Booth", "Box", "Building", (9.5, 1.3, -6), (2.4, 2.6, 2.4)),
        shape("BoothRoof", "Box", "BuildingRoof", (9.5, 2.7, -6), (2.8, 0.2, 2.8)),
        shape("BoothWindow", "Box", "Glass", (8.28, 1.6, -6), (0.05, 0.9, 1.6)),
        shape("ArmPost", "Box", "DarkMetal", (8.0, 0.6, -7.5), (0.3, 1.2, 0.3)),
        shape("Arm", "Box", "BarrierRed", (8.0, 2.6, -7.5), (0.12, 2.8, 0.12)),
        shape("StartLine", "Box", "LineWhite", (0, 0.012, 2.5), (8, 0.02, 0.3), shadows=False),
        shape("EntryArrow", "Arrow", "LineWhite", (0, 0.02, 6), (2.0, 0.02, 3.0), shadows=False),
    ]))
    kids.append(decorations())
    return obj("Environment", children=kids)


def decorations():
    """The north half of the lot: rows of painted bays, kerbed islands with trees, a building."""
    kids = []
    n = 0
    for row, z in enumerate((40, 60, 80)):
        for i in range(-14, 15):
            x = i * 3.2
            kids.append(shape("Line%d" % n, "Box", "LineWhite", (x, 0.012, z), (0.15, 0.02, 5.5),
                              shadows=False))
            n += 1
        kids.append(shape("RowLine%d" % row, "Box", "LineWhite", (0, 0.012, z + 2.75),
                          (28 * 3.2 + 0.15, 0.02, 0.15), shadows=False))
    trees = []
    for i, (x, z) in enumerate(((-70, 45), (-70, 70), (70, 45), (70, 70), (-90, -20), (90, -20),
                                (-90, 20), (90, 20), (0, 100), (-40, 100), (40, 100))):
        trees.append(obj("Tree%d" % (i + 1), pos=(x, 0, z), children=[
            shape("Island", "Box", "Kerb", (0, 0.08, 0), (4.0, 0.16, 4.0)),
            shape("Soil", "Box", "Grass", (0, 0.17, 0), (3.6, 0.04, 3.6), shadows=False),
            shape("Trunk", "Cylinder", "TreeTrunk", (0, 1.2, 0), (0.35, 2.2, 0.35)),
            shape("Crown", "Sphere", "TreeLeaf", (0, 3.2, 0), (2.8, 2.6, 2.8)),
        ]))
    kids.append(obj("Trees", children=trees))
    kids.append(obj("Office", pos=(-80, 0, 95), children=[
        shape("Block", "Box", "Building", (0, 4, 0), (24, 8, 10)),
        shape("Roof", "Box", "BuildingRoof", (0, 8.2, 0), (24.5, 0.4, 10.5)),
        shape("Windows", "Box", "Glass", (0, 4.5, -5.02), (20, 3, 0.05)),
        shape("Door", "Box", "DarkMetal", (0, 1.2, -5.03), (2.4, 2.4, 0.05)),
    ]))
    return obj("Markings", children=kids)


# Levels ------------------------------------------------------------------------------------
def level_object(c):
    cfg = c.cfg
    y0 = 0.0
    gates = []
    for i, (x, z, yaw) in enumerate(c.gates):
        prefab = cfg["gate_prefab"]
        if i == 0:
            prefab = prefab.replace(".json", "_first.json")
        gates.append({"prefab": prefab, "name": "Gate%d" % (i + 1),
                      "position": r([x, props.GATE_ORIGIN_Y, z]),
                      "rotation": r([0, yaw, 0], 2)})
    coins = []
    for i, (x, z) in enumerate(c.coins):
        coins.append({"prefab": "prefabs/coin.json", "name": "Coin%d" % (i + 1),
                      "position": r([x, y0, z])})
    obstacles = []
    counts = {}
    for o in c.obstacles:
        counts[o["kind"]] = counts.get(o["kind"], 0) + 1
        name = "%s%d" % (o["kind"].capitalize(), counts[o["kind"]])
        if o["kind"] == "cone":
            obstacles.append({"prefab": "prefabs/cone.json", "name": name,
                              "position": r([o["x"], y0, o["z"]])})
        elif o["kind"] == "barrier":
            obstacles.append({"prefab": "prefabs/barrier.json", "name": name,
                              "position": r([o["x"], y0, o["z"]]),
                              "rotation": r([0, o["yaw"], 0], 2)})
        elif o["kind"] == "car":
            obstacles.append(parked_car(name, o))
    bay = c.bay
    markings = [ _outline("Neighbour%d" % (i + 1), x, z, yaw, w, d)
                 for i, (x, z, yaw, w, d) in enumerate(c.paint)]
    messages = []
    for i, (x, z, yaw, number, first, second) in enumerate(c.messages):
        fields = dict(messages="/HUD/Messages/" + first, messageNo=number)
        fields["messages1"] = "/HUD/Messages/" + second if second else None
        messages.append(obj("Message%d" % (i + 1), pos=(x, y0, z), rot=(0, yaw, 0), comps=[
            box_collider((12, 3, 1.5), center=(0, 1.5, 0), trigger=True),
            comp("MessagesShow", **fields)]))
    kids = [
        obj("Gates", comps=[comp("CheckOn")], children=gates),
        obj("Coins", children=coins),
        obj("Obstacles", children=obstacles),
        {"prefab": cfg["bay_prefab"], "name": "Bay", "position": r([bay["x"], y0, bay["z"]]),
         "rotation": r([0, bay["mouth_yaw"] + 180, 0], 2)},
        obj("Paint", children=markings),
        obj("Messages", children=messages),
        autopilot_hint(c),
    ]
    return obj("Level%d" % c.number, active=False,
               comps=[comp("LevelStat", leveltime=c.time_limit(), chkpoint=len(c.gates)),
                      stars.thresholds(c)],
               children=kids)


def autopilot_hint(c):
    """How the playtest autopilot drives this level: the route to follow and the parking goal
    (its forward axis is the way the parked car faces). Off: it drives nothing by itself."""
    pts = [obj("P%d" % (i + 1), pos=(x, 0.5, z)) for i, (x, z) in enumerate(c.approach[1:])]
    goal = obj("Goal", pos=(c.bay["x"], 0.5, c.bay["z"]), rot=(0, c.parked_yaw(), 0))
    return obj("Autopilot", comps=[comp(
        "Autopilot", enabled=False, route=["./" + p["name"] for p in pts], bay="./Goal",
        reverseIntoBay=bool(c.reversed_legs))], children=pts + [goal])


def _outline(name, x, z, yaw, w, d):
    hw, hd = w / 2, d / 2
    return obj(name, pos=(x, 0, z), rot=(0, yaw + 180, 0), children=[
        shape("LineL", "Box", "LineWhite", (-hw, 0.012, 0), (0.15, 0.02, d), shadows=False),
        shape("LineR", "Box", "LineWhite", (hw, 0.012, 0), (0.15, 0.02, d), shadows=False),
        shape("LineBack", "Box", "LineWhite", (0, 0.012, hd), (w + 0.15, 0.02, 0.15),
              shadows=False),
    ])


def parked_car(name, o):
    """A parked car: an obstacle tagged like the cones, painted to stand apart from the player."""
    c = carlib.CARS[1] if o["paint"] == "PaintCar2" else carlib.CARS[2]
    L, W = c["length"], c["width"]
    return {"prefab": carlib.prefab_path(c), "name": name, "tag": "Enemy",
            "position": r([o["x"], 0.6, o["z"]]), "rotation": r([0, o["yaw"], 0], 2),
            "components": [box_collider((W, 1.5, L), center=(0, 0.2, 0))],
            "set": [{"path": "Body/Paint", "component": "Renderer", "field": "material",
                     "value": "Parked" + ("Grey" if o["paint"] == "PaintCar3" else "Teal")}]}


def start_points(name):
    pts = []
    for i in range(9):
        pts.append(obj("Start%d" % (i + 1), pos=(START[0], 0.7, START[1]), rot=(0, START_YAW, 0)))
    return obj(name, children=pts)


# Cars --------------------------------------------------------------------------------------
def player_cars():
    kids = []
    for i, c in enumerate(carlib.CARS):
        kids.append({"prefab": carlib.prefab_path(c), "name": "Car%d" % (i + 1), "tag": "Player",
                     "layer": LAYER_PLAYER, "active": i == 0,
                     "position": [START[0], 0.7, START[1]], "rotation": [0, START_YAW, 0],
                     "components": carlib.driving_components(c)})
    return obj("Cars", children=kids)


# HUD ---------------------------------------------------------------------------------------
def stat_box(name, caption, value_name, value, x, anchor, w=180, y=-56):
    return ui.panel(name, [
        ui.label("Caption", caption, ui.rect(0, 24, w, 26), size=18, color=UI_COLORS["textDim"],
                 bold=True),
        ui.label(value_name, value, ui.rect(0, -10, w, 44), size=36, bold=True),
    ], rect_comp=ui.rect(x, y, w, 84, anchor=anchor), color=UI_COLORS["panel"], radius=12)


def messages():
    texts = {
        "FollowGates": "Drive through the glowing gates",
        "ParkHere": "Now park in the blue P bay",
        "MindCars": "Careful: touching a parked car is a crash",
        "ReverseIn": "Drive past the bay, then reverse into it",
        "Slalom": "Weave left and right round the cones",
    }
    # Each hint sits on its own dark strip: gold on the bright sky alone is hard to read.
    kids = [ui.panel(k, [ui.label("Text", v, ui.stretch(), size=26, bold=True,
                                  color=UI_COLORS["gold"])],
                     rect_comp=ui.rect(0, -260, 48 + 16 * len(v), 50, anchor=(0.5, 1)),
                     color=UI_COLORS["panel"], radius=12, active=False)
            for k, v in texts.items()]
    return ui.group("Messages", kids)


def dialog_layout(title, subtitle, n, title_color, room=0):
    """The box of a centred modal panel with n stacked buttons, the same margin above the title
    and below the last button, and room of extra height under the subtitle: its height, its
    title (and subtitle) labels, the height of the first button and the step between them."""
    pad, title_h, sub_h, gap, button_h, step = 34, 64, 36, 26, 60, 74
    h = 2 * pad + title_h + (sub_h + 6 if subtitle else 0) + room + gap + step * n - \
        (step - button_h)
    y = h / 2 - pad - title_h / 2
    kids = [ui.label("Title", title, ui.rect(0, y, 560, title_h), size=50, bold=True,
                     color=title_color)]
    y -= title_h / 2
    if subtitle:
        y -= 6 + sub_h / 2
        kids.append(ui.label("Subtitle", subtitle, ui.rect(0, y, 560, sub_h), size=22,
                             color=UI_COLORS["textDim"]))
        y -= sub_h / 2
    y -= room + gap + button_h / 2
    return h, kids, y, step


def room_centre(first_button_y, room):
    """Where the middle of a dialog's room lies, from its first button's place."""
    pad_below, button_h = 26, 60
    return first_button_y + button_h / 2 + pad_below + room / 2


def dialog(name, title, subtitle, buttons, title_color, room=0, extra=None):
    """A centred modal panel over a dim backdrop, its buttons inside its box; extra(y) gives
    what fills the room under the subtitle, centred at y."""
    h, kids, y, step = dialog_layout(title, subtitle, len(buttons), title_color, room)
    if extra:
        kids.extend(extra(room_centre(y, room)))
    for b in buttons:
        kids.append(b(y))
        y -= step
    box = ui.panel("Box", kids, rect_comp=ui.rect(0, 0, 620, h), color=UI_COLORS["panelLight"],
                   radius=18)
    return ui.panel(name, [box], color=UI_COLORS["dim"], active=False)


def btn(name, caption, handler, color, w=340, cancel=False):
    return lambda y: ui.button(name, caption, ui.rect(0, y, w, 60), [gm(handler)], color=color,
                               cancel=cancel)


def watch_btn(name, caption, color):
    return btn(name, caption, "WatchReplay", color)


def hud():
    top = [
        # Two rows at the left and the wallet at the right, clear of the top banner (the centre
        # 320 of the top 50) at every shape down to 4:3.
        stat_box("TimeBox", "TIME", "Time", "00:00", 90, (0, 1), w=140),
        stat_box("GatesBox", "GATES", "Checkpoints", "0/0", 240, (0, 1), w=140),
        stat_box("CoinsBox", "COINS", "Coins", "0", 90, (0, 1), w=140, y=-150),
        stat_box("WalletBox", "WALLET", "Wallet", "0", -190, (1, 1), w=160),
        # The arrow keys drive here: the top bar's buttons take no focus; Esc pauses.
        ui.button("PauseButton", "II", ui.rect(-60, -56, 84, 84, anchor=(1, 1)), [gm("Pause")],
                  color=UI_COLORS["grey"], size=34, focusable=False, cancel=True),
        ui.button("ControlButton", "CONTROLS", ui.rect(-150, -130, 260, 50, anchor=(1, 1)),
                  [gm("controlOn")], color=UI_COLORS["grey"], size=20, focusable=False),
        # Cycles the chase camera's views, as the C key does.
        ui.button("CameraButton", "VIEW", ui.rect(-150, -190, 260, 50, anchor=(1, 1)),
                  [binding("/MainCamera", "nextView", component="ChaseCamera")],
                  color=UI_COLORS["grey"], size=20, focusable=False),
    ]
    # Speed and gear, under the clock: "D" drives forwards, "R" backs up.
    speedo = ui.panel("SpeedBox", [
        ui.label("Caption", "KM/H", ui.rect(-24, 24, 84, 26), size=18,
                 color=UI_COLORS["textDim"], bold=True),
        ui.label("Speed", "0", ui.rect(-24, -10, 84, 44), size=34, bold=True),
        ui.panel("Gear", [ui.label("Value", "D", ui.stretch(), size=28, bold=True)],
                 rect_comp=ui.rect(42, 0, 44, 56), color=UI_COLORS["blue"], radius=10),
    ], rect_comp=ui.rect(240, -150, 140, 84, anchor=(0, 1)), color=UI_COLORS["panel"], radius=12)
    top.append(speedo)
    gauge = ui.panel("ParkingGauge", [
        ui.label("Caption", "PARKING", ui.rect(0, 30, 300, 26), size=18, bold=True,
                 color=UI_COLORS["textDim"]),
        ui.image("Track", ui.rect(0, -6, 300, 22), [0.2, 0.22, 0.26, 1], radius=8),
        ui.image("Fill", ui.rect(0, -6, 300, 22), UI_COLORS["green"], radius=8, fill=0.0,
                 method="Horizontal"),
    ], rect_comp=ui.rect(0, -112, 340, 90, anchor=(0.5, 1)), color=UI_COLORS["panel"], radius=12)
    hand = ui.panel("TutHand", [
        ui.image("Hand", ui.rect(-150, 0, 70, 70), UI_COLORS["gold"], radius=35, children=[
            ui.label("Icon", "GO", ui.stretch(), size=26, bold=True, color=[0.1, 0.1, 0.1, 1])]),
        ui.label("Hint", "Hold GAS (or Up) to drive and steer through the gates",
                 ui.rect(40, 0, 300, 80),
                 size=22, align="MiddleLeft"),
    ], rect_comp=ui.rect(-250, 312, 460, 100, anchor=(1, 0)), color=UI_COLORS["panel"], radius=14,
        active=False)
    panels = [
        dialog("ControlPanel", "CONTROLS", "How do you want to steer?", [
            btn("SteeringButton", "STEERING WHEEL", "steeringControl", UI_COLORS["blue"]),
            btn("ButtonsButton", "BUTTONS", "buttonsControl", UI_COLORS["blue"]),
            btn("TiltButton", "TILT", "tiltControl", UI_COLORS["blue"]),
            btn("CancelButton", "CANCEL", "controlCanel", UI_COLORS["grey"], cancel=True),
        ], UI_COLORS["text"]),
        dialog("FailPanel", "TIME'S UP!", "You ran out of time.", [
            btn("ReplayButton", "REPLAY", "Replay", UI_COLORS["green"]),
            btn("HomeButton", "HOME", "Home", UI_COLORS["grey"]),
            replay_bar.watch_button(watch_btn),
        ], UI_COLORS["red"]),
        dialog("CrashPanel", "CRASHED!", "You hit an obstacle. Continue from the last gate?", [
            btn("FreeContinueButton", "FREE CONTINUE (AD)", "Position_On_Ad", UI_COLORS["blue"]),
            btn("CoinContinueButton", "CONTINUE - 500 COINS", "setLastPosition",
                UI_COLORS["orange"]),
            btn("ReplayButton", "REPLAY", "Replay", UI_COLORS["green"]),
            btn("HomeButton", "HOME", "Home", UI_COLORS["grey"]),
        ], UI_COLORS["orange"]),
        dialog("PausePanel", "PAUSED", None, [
            btn("ResumeButton", "RESUME", "Resume", UI_COLORS["green"], cancel=True),
            btn("ReplayButton", "REPLAY", "Replay", UI_COLORS["blue"]),
            btn("HomeButton", "HOME", "Home", UI_COLORS["grey"]),
        ], UI_COLORS["text"]),
        dialog("CompletePanel", "PARKED!", "Level complete.", [
            btn("NextButton", "NEXT", "Next", UI_COLORS["green"]),
            btn("ReplayButton", "REPLAY", "Replay", UI_COLORS["blue"]),
            btn("HomeButton", "HOME", "Home", UI_COLORS["grey"]),
            replay_bar.watch_button(watch_btn),
        ], UI_COLORS["green"], room=stars.SUMMARY_ROOM,
            extra=lambda y: [stars.results_summary(y)]),
    ]
    aids = parking_aids.hud("/HUD", "/HUD/DrivingControls")
    hud = ui.canvas("HUD", [ui.group("TopBar", top), gauge, messages(), hand,
                            driving_controls(), aids] + panels
                    + [settings_page.help_panel("/HUD"), ui.loading_screen(ORDER_LOADING)],
                    order=1, click="click")
    hud["components"].append(settings_page.help_component("/HUD", first_level=True))
    return hud


def pedal(name, caption, x, y, w, h, color, anchor):
    return ui.button(name, caption, ui.rect(x, y, w, h, anchor=anchor), [], color=color, size=24,
                     radius=16, focusable=False)


def driving_controls():
    """The on-screen controls: one layout per mobile control type."""
    # The pedals stand just left of the bottom right's rectangle banner (300 by 250).
    gas = lambda: pedal("Throttle", "GAS", -380, 130, 140, 180, [0.2, 0.7, 0.3, 0.8], (1, 0))
    brake = lambda: pedal("Brake", "BRAKE", -540, 110, 130, 140, [0.85, 0.25, 0.2, 0.8], (1, 0))
    buttons = ui.group("ButtonsLayout", [
        pedal("Left", "<", 100, 110, 130, 130, [0.3, 0.34, 0.4, 0.8], (0, 0)),
        pedal("Right", ">", 250, 110, 130, 130, [0.3, 0.34, 0.4, 0.8], (0, 0)),
        gas(), brake()])
    wheel = ui.group("WheelLayout", [
        ui.image("Wheel", ui.rect(170, 170, 240, 240, anchor=(0, 0)), [0.15, 0.16, 0.2, 0.75],
                 radius=120, children=[
                     ui.image("Hub", ui.rect(0, 0, 70, 70), [0.5, 0.52, 0.58, 0.9], radius=35),
                     ui.image("Spoke", ui.rect(0, 0, 220, 18), [0.5, 0.52, 0.58, 0.9], radius=9)]),
        gas(), brake()], active=False)
    tilt = ui.group("TiltLayout", [gas(), brake()], active=False)
    return obj("DrivingControls", comps=[ui.stretch(), comp(
        "DrivingControls", buttonsLayout="./ButtonsLayout", wheelLayout="./WheelLayout",
        tiltLayout="./TiltLayout")], children=[buttons, wheel, tilt])


# Manager, camera, scene --------------------------------------------------------------------
def game_manager():
    P = "/HUD/"
    return obj("GameManager", comps=[
        comp("GameplayNew",
             car1="/Cars/Car1", car2="/Cars/Car2", car3="/Cars/Car3", car4="/Cars/Car4",
             car5="/Cars/Car5", activecar="/Cars/Car1",
             levels="/EasyLevels", levelhard="/HardLevels",
             E_lvl_position="/EasyStarts", H_lvl_position="/HardStarts",
             failpanel=P + "FailPanel", pausepanel=P + "PausePanel",
             Completepanel=P + "CompletePanel", counterPanel=P + "CrashPanel",
             controlPanel=P + "ControlPanel", drvpanel=P + "DrivingControls",
             TimeDisplay=P + "TopBar/TimeBox/Time", showcoin=P + "TopBar/CoinsBox/Coins",
             showTotalCoins=P + "TopBar/WalletBox/Wallet",
             chktext=P + "TopBar/GatesBox/Checkpoints", pic=P + "ParkingGauge/Fill",
             speedText=P + "TopBar/SpeedBox/Speed", gearText=P + "TopBar/SpeedBox/Gear/Value",
             tutHand=P + "TutHand", loadingScreen=P + "Loading", CollectSFX="coin", CheckPointSFX="checkpoint",
             CrashSFX="crash", TimeOverSFX="fail", ParkSFX="park", CompleteSFX="success",
             HornSFX="horn",
             btn_internerNotConnnect=P + "CrashPanel/Box/FreeContinueButton",
             coinContinuButton=P + "CrashPanel/Box/CoinContinueButton",
             # Every level starts at the entrance, so this is right until the first gate.
             last_checkPointPosistion="/EasyStarts/Start1"),
        comp("AudioSource"),
    ])


def garage():
    # The paint and rims chosen in the showroom, put on the level's cars at start.
    cars = {"car%d" % i: "/Cars/Car%d" % i for i in range(1, 6)}
    return obj("Garage", comps=[comp("CarColorSelectManager", **cars), comp("RimHandler", **cars)])


def camera():
    # No target: the chase camera follows the active object tagged "Player", which is the car
    # the level controller switched on.
    return obj("MainCamera", pos=(START[0], 3, START[1] - 7), rot=(12, 0, 0), comps=[
        comp("Camera", fieldOfView=60.0, farClip=600.0, background=[0.62, 0.8, 0.96, 1]),
        # Starts on the raised chase view: the close one hides the road just ahead of the car.
        comp("ChaseCamera", target=None, view=1),
        parking_aids.look_back(),
    ])


def sun():
    # Light haze only: the lot is 220 m across, and thicker fog washed its far half out.
    return obj("Sun", rot=(50, -35, 0), comps=[comp("Light", intensity=1.05, fogDensity=0.0018,
                                                    fogColor=[0.74, 0.83, 0.93, 1])])


def build():
    easy = easy_levels()
    hard = hard_levels()
    mats = dict(WORLD_MATERIALS)
    mats.update(CAR_MATERIALS)
    mats["ParkedGrey"] = {"color": [0.55, 0.57, 0.6]}
    mats["ParkedTeal"] = {"color": [0.2, 0.55, 0.6]}
    objects = [
        sun(), camera(), parking_aids.rear_camera("/HUD", "/HUD/DrivingControls"),
        environment(), player_cars(),
        obj("EasyLevels", children=[level_object(c) for c in easy]),
        obj("HardLevels", children=[level_object(c) for c in hard]),
        start_points("EasyStarts"), start_points("HardStarts"),
        game_manager(), garage(), hud(), replay_bar.replay_bar(),
    ]
    return scene("GamePlay", objects, materials=mats), easy + hard
