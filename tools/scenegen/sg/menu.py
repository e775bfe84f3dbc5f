"""The "MainMenu" scene: showroom with the five cars on a turntable, the orbit camera, and every
panel of the menu: main, quit, rate, welcome, the car page (store), difficulty, the Easy and
Hard level pages, the control panel and the loading screen."""
from .core import obj, comp, binding, scene, WORLD_MATERIALS, CAR_MATERIALS, UI_COLORS
from . import cars as carlib
from . import stars
from . import ui
from . import settings_page
from . import showroom as room

MC = "/MenuController"
BACKDROP = [0.05, 0.07, 0.1, 0.6]  # darkens the showroom behind the selection pages
STORE = "/Canvas/CarPanel"
C = UI_COLORS


def mm(handler):
    return binding(MC, handler, component="MainMenu")


def ls(handler, arg=None):
    return binding(MC, handler, arg=arg, component="LevelSelection")


def store(handler, arg=None):
    return binding(STORE, handler, arg=arg, component="Store")


# Showroom ----------------------------------------------------------------------------------
def showroom():
    cars = []
    for i, c in enumerate(carlib.CARS):
        cars.append({"prefab": carlib.prefab_path(c), "name": "Car%d" % (i + 1),
                     "position": [0, 0.9, 0], "active": i == 0})
    return room.showroom(cars, spin=12.0, disc=6.6, ring=6.9)


def camera():
    # Starts in front of the car and slightly to its right; dragging orbits it.
    return obj("MainCamera", rot=(12, 210, 0), comps=[
        comp("Camera", fieldOfView=50.0, background=[0.9, 0.92, 0.95, 1]),
        comp("TouchCam", target="/CameraTarget", distance=8.0, yMinLimit=2.0, yMaxLimit=60.0,
             rotationSpeed=0.0),
    ])


# Shared widgets ----------------------------------------------------------------------------
def coin_box(name, value_name, x=-130, y=-50):
    return ui.panel(name, [
        ui.image("Icon", ui.rect(-70, 0, 40, 40), C["gold"], sprite="coin"),
        ui.label(value_name, "0", ui.rect(35, 0, 140, 44), size=30, bold=True, align="MiddleLeft"),
    ], rect_comp=ui.rect(x, y, 220, 64, anchor=(1, 1)), color=C["panel"], radius=14)


def big_button(name, caption, x, y, bindings, color, w=300, h=70, anchor=(0.5, 0.5), size=28,
               cancel=False, first=False):
    return ui.button(name, caption, ui.rect(x, y, w, h, anchor=anchor), bindings, color=color,
                     size=size, cancel=cancel, default_focus=first)


def modal(name, title, subtitle, buttons, active=False, cancel=None):
    """cancel: the name of the button Esc presses."""
    kids = [ui.label("Title", title, ui.rect(0, 90, 600, 60), size=46, bold=True)]
    if subtitle:
        kids.append(ui.label("Subtitle", subtitle, ui.rect(0, 35, 600, 40), size=24,
                             color=C["textDim"]))
    n = len(buttons)
    for i, (bname, caption, b, color) in enumerate(buttons):
        x = (i - (n - 1) / 2) * 230
        kids.append(big_button(bname, caption, x, -60, b, color, w=200, cancel=bname == cancel))
    return ui.panel(name, [ui.panel("Box", kids, rect_comp=ui.rect(0, 0, 680, 300),
                                    color=C["panelLight"], radius=18)],
                    color=C["dim"], active=active)


# Panels ------------------------------------------------------------------------------------
def main_panel():
    return ui.group("MainPanel", [
        ui.label("Title", "CAR PARKING", ui.rect(0, -104, 900, 80, anchor=(0.5, 1)), size=64,
                 bold=True, color=[0.12, 0.14, 0.2, 1]),
        ui.label("Subtitle", "Drive the course. Park in the bay.",
                 ui.rect(0, -166, 900, 40, anchor=(0.5, 1)), size=26, color=[0.25, 0.28, 0.35, 1]),
        coin_box("CoinBar", "Coins"),
        big_button("PlayButton", "PLAY", 0, 150, [mm("Play")], C["green"], w=340, h=84,
                   anchor=(0.5, 0), size=38, first=True),
        big_button("RateButton", "RATE", 130, 200, [mm("Rate")], C["blue"], w=200, h=60,
                   anchor=(0, 0)),
        big_button("MoreButton", "MORE", 130, 130, [mm("More")], C["blue"], w=200, h=60,
                   anchor=(0, 0)),
        big_button("ExitButton", "EXIT", 130, 60, [mm("Exit")], C["red"], w=200, h=60,
                   anchor=(0, 0), cancel=True),
        settings_page.open_button("/Canvas", ui.rect(130, 270, 200, 60, anchor=(0, 0))),
        # Left of the title at every shape down to 4:3.
        stars.star_total("StarBar", ("easy", "hard"), 9,
                         ui.rect(135, -50, 230, 64, anchor=(0, 1))),
    ])


SPEC_ROWS = [("SPEED", "speed"), ("ACCELERATION", "accel"), ("HANDLING", "handling"),
             ("BRAKES", "brakes")]
CAR_PRICES = ["FREE", "1500", "3000", "5000", "10000"]
PAINTS = [  # swatch object name, store colour number, handler suffix, colour shown
    ("Green", "green", [0, 1, 0, 1]),
    ("Blue", "blue", [0, 0, 1, 1]),
    ("Red", "red", [1, 0, 0, 1]),
    ("Cyan", "cyan", [0, 1, 1, 1]),
    ("White", "white", [1, 1, 1, 1]),
]
RIM_PRICES = [None, 500, 1000, 1500, 2000]
COLOR_PRICES = [None, 1000, 2000, 3000, 4000]
RIM_SHOWN = [[0.78, 0.8, 0.82, 1], [0.89, 0.7, 0.24, 1], [0.16, 0.16, 0.18, 1],
             [0.82, 0.19, 0.16, 1], [0.18, 0.44, 0.88, 1]]


def spec_panel(i, c):
    name = "Car1Specfication" if i == 0 else "Car%dSpecification" % (i + 1)
    kids = [ui.label("Name", c["title"].upper(), ui.rect(0, 120, 300, 44), size=30, bold=True),
            ui.label("Price", "PRICE " + CAR_PRICES[i] if i else "FREE CAR",
                     ui.rect(0, 84, 300, 30), size=20, color=C["gold"], bold=True)]
    y = 40
    for caption, key in SPEC_ROWS:
        kids.append(ui.label(caption.capitalize(), caption, ui.rect(-20, y + 14, 260, 22), size=16,
                             color=C["textDim"], align="MiddleLeft", bold=True))
        kids.append(ui.image(caption.capitalize() + "Track", ui.rect(0, y - 8, 260, 14),
                             [0.25, 0.28, 0.33, 1], radius=7))
        kids.append(ui.image(caption.capitalize() + "Bar", ui.rect(0, y - 8, 260, 14), C["green"],
                             radius=7, fill=c["spec"][key], method="Horizontal"))
        y -= 52
    return ui.panel(name, kids, rect_comp=ui.rect(190, 30, 320, 300, anchor=(0, 0.5)),
                    color=C["panel"], radius=16, active=(i == 0))


def lock_face(price):
    """A padlock over the price: pressing the lock buys the item."""
    return [ui.image("Lock", ui.rect(0, 9, 24, 24), C["white"], sprite="lock"),
            ui.label("Price", str(price), ui.rect(0, -16, 60, 18), size=14, bold=True,
                     color=C["gold"])]


def current_mark():
    """The bar under the rim or paint the car wears now (a ChosenMarker shows it)."""
    return dict(ui.image("Current", ui.rect(0, -36, 44, 6), C["gold"], radius=3), active=False)


def rim_row():
    kids = [ui.label("Caption", "RIMS", ui.rect(0, 58, 360, 26), size=20, bold=True,
                     color=C["textDim"])]
    for k in range(5):
        x = (k - 2) * 68
        b = ui.button("Rim%d" % k, None, ui.rect(x, 10, 58, 58),
                      [binding(MC, "rimSelected", arg=k, component="RimHandler")],
                      color=[0.2, 0.22, 0.26, 1], radius=29, children=[
                          ui.image("Hub", ui.rect(0, 0, 38, 38), RIM_SHOWN[k], radius=19),
                          current_mark()])
        b["components"].append(comp("ChosenMarker", key="SelectedRim", intValue=k,
                                    marker="./Current"))
        kids.append(b)
    # Locks sit above the rim buttons (drawn and hit-tested later): pressing one buys the rim.
    for k in range(1, 5):
        x = (k - 2) * 68
        kids.append(ui.button("LockRim%d" % k, None, ui.rect(x, 10, 60, 60),
                              [store("btn_buy_rim1", k)], color=C["lock"], radius=30,
                              children=lock_face(RIM_PRICES[k])))
    kids.append(ui.label("RimStatus", "", ui.rect(0, -40, 360, 26), size=20, bold=True,
                         color=C["gold"]))
    return ui.panel("Rims", kids, rect_comp=ui.rect(-200, 170, 370, 150, anchor=(1, 0.5)),
                    color=C["panel"], radius=16)


def paint_row():
    kids = [ui.label("Caption", "PAINT", ui.rect(0, 58, 360, 26), size=20, bold=True,
                     color=C["textDim"])]
    for car in range(1, 6):
        swatches = []
        for k, (sname, suffix, shown) in enumerate(PAINTS):
            b = ui.button(sname, None, ui.rect((k - 2) * 68, 10, 56, 56),
                          [binding(MC, "car%d_color_%s" % (car, suffix),
                                   component="CarColorSelectManager")],
                          color=shown, radius=10, children=[current_mark()])
            b["components"].append(comp("ChosenMarker", key="car%d_color" % car, value=suffix,
                                        marker="./Current"))
            swatches.append(b)
        kids.append(ui.group("ColorSet_Car%d" % car, swatches, active=(car == 1)))
    for k in range(1, 5):
        kids.append(ui.button("LockColor%d" % k, None, ui.rect((k - 2) * 68, 10, 60, 60),
                              [store("btn_buy_Color", k)], color=C["lock"], radius=12,
                              children=lock_face(COLOR_PRICES[k])))
    kids.append(ui.label("ColorStatus", "", ui.rect(0, -40, 360, 26), size=20, bold=True,
                         color=C["gold"]))
    return ui.panel("Paint", kids, rect_comp=ui.rect(-200, 10, 370, 150, anchor=(1, 0.5)),
                    color=C["panel"], radius=16)


def toast(name, text, color):
    """A store message on a dark strip, readable over the car and the turntable."""
    return ui.panel(name, [ui.label("Text", text, ui.stretch(), size=30, bold=True, color=color)],
                    rect_comp=ui.rect(0, 300, 60 + 19 * len(text), 58, anchor=(0.5, 0)),
                    color=C["panel"], radius=14, active=False)


def car_panel():
    P = STORE + "/"
    kids = [
        ui.label("Title", "GARAGE", ui.rect(0, -90, 600, 60, anchor=(0.5, 1)), size=48, bold=True,
                 color=[0.12, 0.14, 0.2, 1]),
        coin_box("CoinBar", "Coins"),
    ]
    kids += [spec_panel(i, c) for i, c in enumerate(carlib.CARS)]
    kids += [rim_row(), paint_row()]
    kids += [
        big_button("PreviousButton", "<", 400, 0, [store("Previous")], C["grey"], w=80, h=110,
                   anchor=(0, 0.5), size=44),
        big_button("NextButton", ">", -430, 0, [store("Next")], C["grey"], w=80, h=110,
                   anchor=(1, 0.5), size=44),
        ui.panel("PriceTag", [ui.label("Price", "Free", ui.stretch(), size=30, bold=True,
                                       color=C["gold"])],
                 rect_comp=ui.rect(0, 150, 260, 54, anchor=(0.5, 0)), color=C["panel"], radius=12),
        big_button("BuyButton", "BUY", 0, 70, [store("btn_buy")], C["orange"], w=260, h=72,
                   anchor=(0.5, 0), size=32),
        big_button("SelectButton", "SELECT", 0, 70, [mm("Select")], C["green"], w=260, h=72,
                   anchor=(0.5, 0), size=32, first=True),
        big_button("BackButton", "BACK", 110, 60, [mm("BackToMain")], C["grey"], w=180, h=60,
                   anchor=(0, 0), cancel=True),
        toast("PurchaseSuccess", "Purchased successfully!", C["green"]),
        toast("NotEnoughCoins", "Failed !! Not Enough Coins.", [1.0, 0.42, 0.36, 1]),
    ]
    spec = lambda i: P + ("Car1Specfication" if i == 0 else "Car%dSpecification" % (i + 1))
    fields = dict(
        nextbtn=P + "NextButton", previousbtn=P + "PreviousButton",
        car1_specfication=spec(0),
        buybtn=P + "BuyButton", selectbtn=P + "SelectButton", Totalcoin=P + "CoinBar/Coins",
        PriceCar=P + "PriceTag/Price", purchaseSucessText=P + "PurchaseSuccess",
        unableToPurchaseText=P + "NotEnoughCoins",
        lockcolr1=P + "Paint/LockColor1", lockcolor2=P + "Paint/LockColor2",
        lockcolor3=P + "Paint/LockColor3", lockcolor4=P + "Paint/LockColor4",
        Rim_Status=P + "Rims/RimStatus", Color_Status=P + "Paint/ColorStatus")
    for i in range(5):
        fields["car%d" % (i + 1)] = "/Showroom/Turntable/Car%d" % (i + 1)
        fields["colorSet_Car%d" % (i + 1)] = P + "Paint/ColorSet_Car%d" % (i + 1)
        if i:
            fields["car%d_specification" % (i + 1)] = spec(i)
        if i < 4:
            fields["lockrim%d" % (i + 1)] = P + "Rims/LockRim%d" % (i + 1)
    return ui.group("CarPanel", kids, active=False, extra=[comp("Store", **fields)])


def mode_panel():
    return ui.panel("ModePanel", [
        ui.label("Title", "SELECT DIFFICULTY", ui.rect(0, -95, 900, 70, anchor=(0.5, 1)), size=50,
                 bold=True),
        ui.button("EasyButton", None, ui.rect(-220, 30, 380, 240), [mm("EasyMode")],
                  color=C["green"], radius=20, children=[
                      ui.label("Label", "EASY", ui.rect(0, 40, 360, 70), size=56, bold=True),
                      ui.label("Info", "Wide gates, roomy bays,\nplenty of time",
                               ui.rect(0, -45, 360, 80), size=22)]),
        ui.button("HardButton", None, ui.rect(220, 30, 380, 240), [mm("HardMode")],
                  color=C["red"], radius=20, children=[
                      ui.label("Label", "HARD", ui.rect(0, 40, 360, 70), size=56, bold=True),
                      ui.label("Info", "Narrow lanes, tight bays,\nthe clock is ticking",
                               ui.rect(0, -45, 360, 80), size=22)]),
        big_button("BackButton", "BACK", 110, 60, [mm("BackToMode")], C["grey"], w=180, h=60,
                   anchor=(0, 0), cancel=True),
    ], color=BACKDROP, active=False)


# Five level buttons fit across a 4:3 screen (960 wide).
LEVEL_W, LEVEL_STEP = 168, 182


LEVEL_H = 204


def level_button(n, handler, mark, title, set_name):
    badge, shows = stars.badge(set_name, n, -22, -50, LEVEL_W - 12)
    b = ui.button("Level%d" % n, None, ui.rect(0, 0, LEVEL_W, LEVEL_H), [ls(handler, n)],
                  color=C["panelLight"], radius=16, children=[
        ui.label("Number", str(n), ui.rect(0, 54, LEVEL_W - 20, 64), size=56, bold=True),
        ui.label("Name", title, ui.rect(0, 9, LEVEL_W - 8, 24), size=15, color=C["textDim"]),
        ui.label("Done", "COMPLETED", ui.rect(0, -80, LEVEL_W - 20, 32), size=18, bold=True,
                 color=C["green"]),
        # Covers "COMPLETED" until the level is done; the level page hides it then.
        ui.panel(mark, [ui.label("Label", "PLAY", ui.stretch(), size=18, bold=True)],
                 rect_comp=ui.rect(0, -80, LEVEL_W - 20, 32), color=C["orange"], radius=8),
    ] + badge)
    b["components"].append(shows)
    return b


PAGE_FLIP_Y = 70  # the page buttons' height above the bottom edge
# Left of the centre, between the BACK button and the rectangle banner's corner at every shape.
PAGE_FLIP_X = (-160, 60)  # the way back, the way on


def page_face(caption, x):
    """What a page button looks like, drawn by the page it leads away from, so each page shows
    only the way to the other one. It lets clicks through to the button beneath."""
    return obj("Flip", comps=[
        ui.rect(x, PAGE_FLIP_Y, 200, 60, anchor=(0.5, 0)),
        dict(ui.image_comp(C["blue"], radius=10), raycastTarget=False),
    ], children=[obj("Label", comps=[
        ui.stretch(4), dict(ui.text_comp(caption, 26, bold=True), raycastTarget=False)])])


def page_button(name, x, bindings):
    """The page button itself is clear: the active page's face shows through it. Pressed on the
    page it would open anyway, it changes nothing."""
    return ui.button(name, None, ui.rect(x, PAGE_FLIP_Y, 200, 60, anchor=(0.5, 0)), bindings,
                     color=[0, 0, 0, 0])


def page_dots(page):
    return ui.label("PageNumber", "PAGE %d OF 2" % page, ui.rect(0, 132, 300, 30, anchor=(0.5, 0)),
                    size=20, bold=True, color=C["textDim"])


def level_page(name, difficulty, handler, first_mark, courses, color):
    pages = []
    for p, numbers in enumerate(((1, 2, 3, 4, 5), (6, 7, 8, 9))):
        buttons = []
        for j, n in enumerate(numbers):
            b = level_button(n, handler, "Mark%d" % (first_mark + n - 1),
                             courses[n - 1].title, difficulty.lower())
            b["components"][0]["anchoredPosition"] = [(j - (len(numbers) - 1) / 2) * LEVEL_STEP,
                                                      20]
            buttons.append(b)
        face = (page_face("PAGE 2  >", PAGE_FLIP_X[1]) if p == 0
                else page_face("<  PAGE 1", PAGE_FLIP_X[0]))
        pages.append(ui.group("Page%d" % (p + 1), buttons + [page_dots(p + 1), face],
                              active=(p == 0)))
    return ui.panel(name, [
        ui.label("Title", difficulty + " LEVELS", ui.rect(0, -95, 900, 70, anchor=(0.5, 1)),
                 size=50, bold=True, color=color),
        *pages,
        page_button("PreviousPage", PAGE_FLIP_X[0], [mm("Previous")]),
        page_button("NextPage", PAGE_FLIP_X[1], [mm("Next")]),
        big_button("BackButton", "BACK", 110, 60, [mm("BakToLevel")], C["grey"], w=180, h=60,
                   anchor=(0, 0), cancel=True),
    ], color=BACKDROP, active=False)


def control_panel():
    return modal("ControlPanel", "CONTROLS", "How do you want to steer?", [
        ("SteeringButton", "WHEEL", [ls("steeringControl")], C["blue"]),
        ("ButtonsButton", "BUTTONS", [ls("buttonsControl")], C["blue"]),
        ("TiltButton", "TILT", [ls("tiltControl")], C["blue"]),
    ], active=False)


def with_back(panel, handler_binding):
    box = panel["children"][0]
    box["children"].append(ui.button("BackButton", "BACK", ui.rect(0, -160, 200, 50),
                                     [handler_binding], color=C["grey"], size=22,
                                     cancel=True))
    box["components"][0]["sizeDelta"] = [720, 400]
    for k in box["children"]:
        k["components"][0]["anchoredPosition"][1] += 40
    return panel


def loading_panel():
    return ui.panel("LoadingPanel", [
        ui.label("Title", "LOADING...", ui.rect(0, 60, 600, 70), size=50, bold=True),
        ui.label("Hint", "Tip: the P bay opens once every gate is passed",
                 ui.rect(0, -90, 900, 40), size=24, color=C["textDim"]),
        ui.image("Track", ui.rect(0, -20, 640, 30), [0.2, 0.22, 0.26, 1], radius=10),
        ui.image("Filler", ui.rect(0, -20, 640, 30), C["green"], radius=10, fill=0.0,
                 method="Horizontal"),
    ], color=[0.06, 0.07, 0.1, 1], active=False)


def menu_controller():
    P = "/Canvas/"
    return obj("MenuController", comps=[
        comp("MainMenu", mainmenu=P + "MainPanel", exitmenue=P + "ExitPanel",
             levelselection_Easy=P + "EasyLevelPanel", levelselection_Hard=P + "HardLevelPanel",
             carselection=P + "CarPanel", controlselection=P + "ControlPanel",
             modeselection=P + "ModePanel", rateusPanel=P + "RatePanel",
             welcomePanel=P + "WelcomePanel",
             page1_easy=P + "EasyLevelPanel/Page1", page2_easy=P + "EasyLevelPanel/Page2",
             page1_hard=P + "HardLevelPanel/Page1", page2_hard=P + "HardLevelPanel/Page2",
             totalCoins=P + "MainPanel/CoinBar/Coins"),
        comp("LevelSelection", loadingPanel=P + "LoadingPanel",
             loadingFiller=P + "LoadingPanel/Filler", controlsPanel=P + "ControlPanel",
             **{"l%d" % n: (P + "EasyLevelPanel/Page%d/Level%d/Mark%d"
                            % (1 if n <= 5 else 2, n, n)) for n in range(1, 10)},
             **{"l%d" % (n + 9): (P + "HardLevelPanel/Page%d/Level%d/Mark%d"
                                  % (1 if n <= 5 else 2, n, n + 9)) for n in range(1, 10)}),
        comp("CarColorSelectManager",
             **{"car%d" % i: "/Showroom/Turntable/Car%d" % i for i in range(1, 6)}),
        comp("RimHandler", **{"car%d" % i: "/Showroom/Turntable/Car%d" % i for i in range(1, 6)}),
        settings_page.help_component("/Canvas"),
    ])


def ads_init():
    # The identifiers match the simulated advert services' units (Resources/ads.json).
    return obj("Ads", comps=[comp("InitializeAdsManager", myBannerPosition="Bottom",
                                  myPelkoBannerID1="carpark-sim-banner",
                                  myPelkoBannerID2="carpark-sim-rectangle",
                                  myPelkoIntersID="carpark-sim-interstitial",
                                  myPelkoRewardedID="carpark-sim-rewarded",
                                  myVexalGameID="carpark-sim-game")])


def build(courses_easy, courses_hard):
    mats = dict(WORLD_MATERIALS)
    mats.update(CAR_MATERIALS)
    canvas = ui.canvas("Canvas", [
        main_panel(),
        car_panel(),
        mode_panel(),
        level_page("EasyLevelPanel", "EASY", "selectLevel", 1, courses_easy, [0.35, 0.9, 0.5, 1]),
        level_page("HardLevelPanel", "HARD", "selectLevelHard", 10, courses_hard,
                   [1.0, 0.45, 0.38, 1]),
        with_back(control_panel(), ls("backControl")),
        modal("ExitPanel", "QUIT?", "Do you really want to leave the car park?", [
            ("YesButton", "YES", [mm("Yes")], C["red"]),
            ("NoButton", "NO", [mm("No")], C["grey"])], cancel="NoButton"),
        modal("RatePanel", "RATE US", "Enjoying the game? Leave a rating.", [
            ("RateNowButton", "RATE NOW", [mm("rateus")], C["green"]),
            ("LaterButton", "LATER", [mm("No")], C["grey"])], cancel="LaterButton"),
        modal("WelcomePanel", "WELCOME!", "Here are 500 coins to start with.", [
            ("OkButton", "THANKS", [mm("welcomePanelOff")], C["green"])], cancel="OkButton"),
        loading_panel(),
    ] + settings_page.menu_pages("/Canvas", MC), click="click")
    objects = [
        # From behind the camera's start: it lights the car's face and the wall behind the
        # titles, which stay dark text on a light wall.
        obj("Sun", rot=(45, 200, 0), comps=[comp("Light", intensity=1.0)]),
        obj("CameraTarget", pos=(0, 1.1, 0)),
        camera(), showroom(), menu_controller(), ads_init(), canvas,
        settings_page.menu_music(),
    ]
    return scene("MainMenu", objects, materials=mats)
