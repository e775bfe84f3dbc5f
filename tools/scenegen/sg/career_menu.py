"""The career flow's menu scene (build index 0): the showroom with the five career cars on a
turntable, the two menu cameras, and the fixed UI layout the career menu's bootstrap looks up
by position: "UI" children 0-9 are the main panel, car page, mode page, level page, control
page, quit panel, store panel, rate dialog, loading screen and no-connection notice; the
dialogs come after them, so they draw over every page."""
from .core import obj, comp, binding, scene, WORLD_MATERIALS, CAR_MATERIALS, UI_COLORS
from . import stars
from . import ui
from . import settings_page
from . import showroom as room
from . import career_level_cars as career
from . import career_menu_garage as garage

C = UI_COLORS
SYSTEMS = "/MenuSystems"
TOTAL_LEVEL_BUTTONS = 15   # level 1 and the 14 lockable ones the level page holds
CAR_PRICES = [0, 1500, 2000, 3500, 5000]
MODE_PRICES = {"Endless": 3000}
DARK = [0.12, 0.14, 0.2, 1]
BACKDROP = [0.05, 0.07, 0.1, 0.6]


def level_price(n):
    return 1000 if 2 <= n <= 8 else 200 if n in (9, 10) else 0


def show(path):
    return binding(path, "Show", component="PageSwitch")


def hide(path):
    return binding(path, "Hide", component="PageSwitch")


def modes(handler):
    return binding(SYSTEMS, handler, component="ModesSystem")


def reward(handler):
    return binding(SYSTEMS, handler, component="RewardSystem")


def switchable(o):
    """Gives an object the Show/Hide handlers its buttons bind."""
    o["components"].append(comp("PageSwitch"))
    return o


def car_path(c):
    return "/Showroom/Turntable/SelectionObjects/" + c["title"]


# Showroom ----------------------------------------------------------------------------------
def showroom():
    cars = [{"prefab": career.prefab_path(c), "name": c["title"], "position": [0, 0.9, 0],
             "active": i == 0} for i, c in enumerate(career.CAREER_CARS)]
    return room.showroom([obj("SelectionObjects", children=cars)], spin=10.0, disc=7.0,
                         ring=7.3)


def cameras():
    # The dynamic camera orbits the showroom behind the menus; the static one frames the car
    # between the garage panels of the car page, and draws over the other while it is on.
    return [
        obj("StaticCamera", pos=(0, 2.8, 9.5), rot=(11, 180, 0), comps=[
            comp("Camera", fieldOfView=42.0, depth=1, background=[0.9, 0.92, 0.95, 1]),
            comp("PageSwitch")]),
        obj("DynamicCamera", rot=(12, 210, 0), comps=[
            comp("Camera", fieldOfView=50.0, background=[0.9, 0.92, 0.95, 1]),
            comp("TouchCam", target="/CameraTarget", distance=9.0, yMinLimit=2.0,
                 yMaxLimit=60.0, rotationSpeed=0.0),
            comp("PageSwitch")]),
    ]


# Shared widgets ----------------------------------------------------------------------------
def big_button(name, caption, x, y, bindings, color, w=260, h=70, anchor=(0.5, 0.5), size=28,
               children=None, active=True):
    return ui.button(name, caption, ui.rect(x, y, w, h, anchor=anchor), bindings, color=color,
                     size=size, children=children, active=active)


def back_button(bindings, name="Back"):
    return big_button(name, "BACK", 110, 60, bindings, C["grey"], w=180, h=60, anchor=(0, 0))


def title(text, color=None):
    return ui.label("Title", text, ui.rect(0, -60, 900, 70, anchor=(0.5, 1)), size=50, bold=True,
                    color=color)


def message_box(text="", w=640, h=300, y=0):
    """Child 0 of a dialog: its box, with the message text inside."""
    return ui.panel("Box", [ui.label("Text", text, ui.rect(0, 55, w - 60, 130), size=30,
                                     bold=True)],
                    rect_comp=ui.rect(0, y, w, h), color=C["panelLight"], radius=18)


def dialog(name, text, buttons, active=False, w=640, h=300):
    """A full-screen dimmed dialog: it takes every press, so the page behind it takes none."""
    kids = [message_box(text, w, h)]
    n = len(buttons)
    for i, (bname, caption, bindings, color) in enumerate(buttons):
        x = (i - (n - 1) / 2) * 230
        kids.append(big_button(bname, caption, x, -70, bindings, color, w=210, h=64, size=24))
    return switchable(ui.panel(name, kids, color=C["dim"], active=active))


def coin_bar():
    return ui.panel("CoinBar", [
        ui.image("Icon", ui.rect(-70, 0, 40, 40), C["gold"], sprite="coin"),
        ui.label("Coins", "0", ui.rect(35, 0, 140, 44), size=30, bold=True, align="MiddleLeft"),
    ], rect_comp=ui.rect(-130, -50, 220, 64, anchor=(1, 1)), color=C["panel"], radius=14)


# UI children 0-9 ---------------------------------------------------------------------------
def main_panel():
    M = "/UI/MainMenu"
    row = [("Store", "STORE", [show("/UI/Store")], C["orange"]),
           ("More", "MORE", [], C["blue"]),
           ("Rate", "RATE", [], C["blue"]),
           ("Sound", "Sound On", [], C["blue"]),
           ("Quit", "QUIT", [show("/UI/ExitMenu")], C["red"])]
    kids = [big_button("Play", "PLAY", 0, 170, [], C["green"], w=360, h=88, anchor=(0.5, 0),
                       size=40)]
    # The row fits a 4:3 screen (960 wide at 720 high).
    for i, (name, caption, bindings, color) in enumerate(row):
        kids.append(big_button(name, caption, (i - 2) * 182, 70, bindings, color, w=170, h=62,
                               anchor=(0.5, 0), size=24))
    # The store is child 1, sound child 4 and quit child 5: put them in that order.
    play, store, more, rate, sound, quit_ = kids
    kids = [play, store, more, rate, sound, quit_,
            # Below the settings button and the coin panel, which a 4:3 screen brings close.
            ui.label("Title", "CAR PARKING CAREER", ui.rect(0, -122, 1000, 80, anchor=(0.5, 1)),
                     size=56, bold=True, color=DARK),
            ui.label("Subtitle", "Unlock cars, tune them in the garage, park like a pro.",
                     ui.rect(0, -180, 1000, 36, anchor=(0.5, 1)), size=24,
                     color=[0.25, 0.28, 0.35, 1]),
            settings_page.open_button("/UI", ui.rect(130, -50, 200, 60, anchor=(0, 1))),
            stars.star_total("StarBar", ("career",), 14,
                             ui.rect(0, -230, 230, 52, anchor=(0.5, 1)))]
    return switchable(ui.group("MainMenu", kids, active=False))


def car_page():
    kids = [
        title("CHOOSE YOUR CAR", DARK),
        big_button("Next", ">", 250, 70, [], C["grey"], w=90, h=72, anchor=(0.5, 0), size=44),
        big_button("Previous", "<", -250, 70, [], C["grey"], w=90, h=72, anchor=(0.5, 0),
                   size=44),
        ui.button("Select", None, ui.rect(0, 70, 260, 72, anchor=(0.5, 0)), [],
                  color=C["green"], children=[
                      ui.label("Text", "Select", ui.stretch(4), size=30, bold=True)]),
        # Both an image (its plate) and a text (the price line).
        obj("Info", comps=[ui.rect(0, 158, 320, 50, anchor=(0.5, 0)),
                           dict(ui.image_comp(C["panel"], radius=12), raycastTarget=False),
                           ui.text_comp("", 26, C["gold"], bold=True)]),
        back_button([hide("/UI/CarSelection"), show("/UI/MainMenu"),
                     binding("/DynamicCamera", "Show", component="PageSwitch"),
                     binding("/StaticCamera", "Hide", component="PageSwitch")]),
        garage.garage_panel(),
    ]
    return switchable(ui.group("CarSelection", kids, active=False))


def mode_card(name, caption, info, color, bindings):
    return ui.button(name, None, ui.rect(-220 if name == "Career" else 220, 0, 380, 240),
                     bindings, color=color, radius=20, children=[
                         ui.label("Label", caption, ui.rect(0, 40, 360, 70), size=52, bold=True),
                         ui.label("Info", info, ui.rect(0, -45, 360, 80), size=22)])


def mode_page():
    P = "/UI/ModeSelection"
    kids = [
        title("SELECT MODE"),
        mode_card("Career", "CAREER", "Fourteen levels,\none bay at a time", C["green"],
                  [modes("StoreMode")]),
        mode_card("Endless", "ENDLESS", "Park against the clock,\nno end in sight",
                  C["orange"], [modes("StoreMode")]),
        back_button([]),
        # Shown while the endless mode is locked: pressing it offers the mode for coins. The
        # padlock sits in the corner and the price under the card's own lines, so that both
        # stay readable under the shade.
        ui.group("Unlock", [ui.button("Endless", None, ui.rect(220, 0, 380, 240),
                                      [modes("StoreModeToUnlock")], color=[0.05, 0.05, 0.07, 0.7],
                                      radius=20, children=[
            ui.image("Padlock", ui.rect(150, 80, 40, 40), C["white"], sprite="lock"),
            ui.label("Price", "UNLOCK  %d" % MODE_PRICES["Endless"], ui.rect(0, -98, 360, 34),
                     size=26, bold=True, color=C["gold"])])]),
    ]
    return switchable(ui.panel("ModeSelection", kids, color=BACKDROP, active=False)), P


def level_button(n):
    badge, shows = stars.badge("career", n, -26, -54, 160, star=22, step=28,
                                hide_until_earned=True)
    # The stars and best time under the number; a locked level's padlock draws over them.
    kids = [ui.label("Number", str(n), ui.rect(0, 26, 150, 64), size=52, bold=True)] + badge
    if n > 1:
        # The padlock shows while the level is locked (the level lock display switches it); it
        # sits in the corner so that the number stays readable under the shade.
        kids.append(ui.panel("Lock", [
            ui.image("Padlock", ui.rect(58, 46, 30, 30), C["white"], sprite="lock"),
            ui.label("Price", str(level_price(n)) if level_price(n) else "FREE",
                     ui.rect(0, -28, 150, 26), size=18, bold=True, color=C["gold"]),
        ], rect_comp=ui.stretch(), color=[0.05, 0.05, 0.07, 0.55], radius=16))
    # Levels past 1 start hidden: the menu shows as many as the configuration has.
    b = ui.button(str(n), None, ui.rect(0, 0, 170, 150), [], color=C["panelLight"], radius=16,
                  children=kids, active=n == 1)
    b["components"].append(shows)
    return b


def flip(name, caption, x, from_page, to_page):
    return big_button(name, caption, x, 150, [hide(from_page), show(to_page)], C["blue"],
                      w=220, h=58, anchor=(0.5, 0), size=24)


def level_page():
    P = "/UI/LevelSelection"
    numbers = [list(range(1, 6)), list(range(6, 11)), list(range(11, 16))]
    pages = []
    for p, group in enumerate(numbers):
        buttons = []
        for j, n in enumerate(group):
            b = level_button(n)
            b["components"][0]["anchoredPosition"] = [(j - 2) * 195, 40]
            buttons.append(b)
        me = "%s/Page%d" % (P, p + 1)
        if p == 0:
            extra = [flip("NextPage", "PAGE 2  >", 130, me, P + "/Page2")]
        elif p == 1:
            extra = [flip("PreviousPage", "<  PAGE 1", -130, me, P + "/Page1"),
                     flip("NextPage", "PAGE 3  >", 130, me, P + "/Page3")]
        else:
            extra = [flip("PreviousPage", "<  PAGE 2", -130, me, P + "/Page2")]
        label = ui.label("PageNumber", "PAGE %d OF 3" % (p + 1),
                         ui.rect(0, 220, 300, 30, anchor=(0.5, 0)), size=20, bold=True,
                         color=C["textDim"])
        pages.append(switchable(ui.group("Page%d" % (p + 1), buttons + extra + [label],
                                         active=p == 0)))
    kids = [title("SELECT LEVEL"), *pages, back_button([]),
            big_button("UnlockLevel", "UNLOCK NEXT LEVEL", -190, 60, [modes("GetLevelToUnlock")],
                       C["orange"], w=320, h=60, anchor=(1, 0), size=22)]
    return switchable(ui.panel("LevelSelection", kids, color=BACKDROP, active=False))


def control_page():
    kids = []
    for i, (name, caption) in enumerate([("Steering", "WHEEL"), ("Button", "BUTTONS"),
                                         ("Tilt", "TILT")]):
        kids.append(big_button(name, caption, (i - 1) * 250, 0, [], C["blue"], w=220, h=150,
                               size=32))
    kids.append(back_button([]))
    kids.append(title("CHOOSE CONTROLS"))
    return switchable(ui.panel("ControlSelection", kids, color=BACKDROP, active=False))


def quit_panel():
    return dialog("ExitMenu", "Leave the car park?", [
        ("Yes", "QUIT", [], C["red"]),
        ("No", "STAY", [hide("/UI/ExitMenu"), show("/UI/MainMenu")], C["grey"])])


def store_panel():
    return dialog("Store", "Short of coins?\nWatch a video for %d." % 100, [
        ("Watch", "WATCH", [reward("WatchVideoForCoins")], C["green"]),
        ("Close", "CLOSE", [hide("/UI/Store")], C["grey"])])


def rate_dialog():
    back = [hide("/UI/RateUsDialoge"), show("/UI/MainMenu")]
    return dialog("RateUsDialoge", "Enjoying the game?\nLeave us a rating.", [
        ("Rate", "RATE NOW", list(back), C["green"]),
        ("Later", "LATER", list(back), C["grey"])])


def loading_screen():
    return ui.panel("EndLoading", [
        ui.image("Track", ui.rect(0, -20, 640, 30), [0.2, 0.22, 0.26, 1], radius=10, children=[
            ui.image("Filler", ui.stretch(), C["green"], radius=10, fill=0.0, method="Horizontal")]),
        ui.label("Title", "LOADING...", ui.rect(0, 60, 600, 70), size=50, bold=True),
        ui.label("Percent", "0%", ui.rect(0, -70, 300, 40), size=28, bold=True),
    ], color=[0.06, 0.07, 0.1, 1], active=False)


def no_internet():
    return dialog("NoInternet", "No connection.\nConnect to the internet and try again.", [
        ("Ok", "OK", [hide("/UI/NoInternet")], C["grey"])])


# Dialogs drawn over the pages --------------------------------------------------------------
def result_dialog(name):
    """A purchase result: its "Free" child offers coins for a video when coins are short. Its
    box reaches lower than other dialogs' so that the offer sits inside it, under OK."""
    d = dialog(name, "", [("Ok", "OK", [hide("/UI/" + name)], C["grey"])])
    d["children"][0] = ui.panel("Box", [ui.label("Text", "", ui.rect(0, 95, 580, 130), size=30,
                                                 bold=True)],
                                rect_comp=ui.rect(0, -40, 640, 380), color=C["panelLight"],
                                radius=18)
    d["children"].append(big_button("Free", "FREE COINS", 0, -160, [
        hide("/UI/" + name), reward("WatchVideoForCoins")], C["green"], w=260, h=60, size=24,
        active=False))
    return d


def confirm_dialog(name, confirm):
    me = "/UI/" + name
    return dialog(name, "", [("Confirm", "YES", [hide(me)] + confirm, C["green"]),
                             ("Cancel", "NO", [hide(me)], C["grey"])])


def dialogs():
    return [
        coin_bar(),
        # The car purchase is wired in code; its confirm button only closes the dialog here.
        confirm_dialog("CarConfirmation", []),
        result_dialog("CarResult"),
        confirm_dialog("ModeConfirmation", [modes("unlockMode")]),
        confirm_dialog("LevelConfirmation", [modes("UnlockLevel")]),
        result_dialog("ModeResult"),
        dialog("RewardResult", "", [("Ok", "OK", [hide("/UI/RewardResult")], C["grey"])]),
        dialog("NotEnoughCoins", "Failed !! Not Enough Coins.", [
            ("Ok", "OK", [hide("/UI/NotEnoughCoins")], C["grey"])]),
    ]


def menu_systems():
    U = "/UI/"
    return obj("MenuSystems", comps=[
        comp("RewardSystem", Result=U + "RewardResult", CoinsValue=U + "CoinBar/Coins",
             NotEnoughCoins=U + "NotEnoughCoins", RewardedAdUnit="carpark-sim-rewarded"),
        comp("ModesSystem", ModeSelection=U + "ModeSelection", Modes=[U + "ModeSelection/Endless"],
             UnlockButtons=[U + "ModeSelection/Unlock/Endless"],
             ModeConfirmationDialog=U + "ModeConfirmation", ModeResultDialog=U + "ModeResult",
             LevelSelection=U + "LevelSelection", ControlSelection=U + "ControlSelection",
             LevelConfirmationDialog=U + "LevelConfirmation",
             UnlockLevelButton=U + "LevelSelection/UnlockLevel"),
        garage.garage_component(car_path, U + "NotEnoughCoins"),
        comp("ReadFromTextFile", Car_Index=1),
        settings_page.help_component("/UI"),
    ])


def build():
    mode, _ = mode_page()
    ui_root = ui.canvas("UI", [
        main_panel(), car_page(), mode, level_page(), control_page(), quit_panel(),
        store_panel(), rate_dialog(), loading_screen(), no_internet(),
    ] + dialogs() + settings_page.menu_pages("/UI", SYSTEMS))
    ui_root["tag"] = "UI"
    mats = dict(WORLD_MATERIALS)
    mats.update(CAR_MATERIALS)
    mats.update(career.CAREER_MATERIALS)
    objects = [
        obj("Sun", rot=(45, 200, 0), comps=[comp("Light", intensity=1.0)]),
        obj("CameraTarget", pos=(0, 1.1, 0)),
        *cameras(), showroom(), ui_root, menu_systems(), settings_page.menu_music(),
        # Last, so that every object it looks up is in place when it starts.
        obj("UI_Manager", comps=[comp("UI_Manager")]),
    ]
    return scene("CareerMenu", objects, materials=mats)
