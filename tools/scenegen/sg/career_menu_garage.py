"""The career car page's garage panel: the displayed car's name, upgrade level and stats, its
paints and wheel sets (locked ones for coins), the next upgrade, and the turn buttons."""
from .core import obj, comp, binding
from . import ui
from . import career_level_cars as career

C_PANEL = [0.07, 0.09, 0.13, 0.86]
GOLD = [1.0, 0.8, 0.2, 1]
DIM = [0.72, 0.76, 0.82, 1]
SYSTEMS = "/MenuSystems"
GARAGE = "/UI/CarSelection/Customizations"
WHEEL_SETS = 5   # the rim sets of every car model are its wheel sets
# The colour of each rim set, for its swatch.
RIM_SHOWN = [[0.78, 0.8, 0.82, 1], [0.89, 0.7, 0.24, 1], [0.5, 0.5, 0.55, 1],
             [0.82, 0.19, 0.16, 1], [0.18, 0.44, 0.88, 1]]
STAT_ROWS = [("ACCELERATION", "Accel", "MaxAccel", "Next_Accel"),
             ("BRAKING", "Brake", "MaxBrake", "Next_Brake"),
             ("HANDLING", "Handle", "MaxHandle", "Next_Handle")]


def vc(handler):
    return binding(SYSTEMS, handler, component="Vehicle_Customizations")


def hide(path):
    return binding(path, "Hide", component="PageSwitch")


def slider(name, rect_comp, interactable=False):
    return obj(name, comps=[rect_comp, comp("Slider", minValue=0.0, maxValue=100.0,
                                            interactable=interactable)])


def stats_panel():
    kids = [
        ui.label("Name", "", ui.rect(-20, 150, 260, 40), size=32, bold=True, align="MiddleLeft"),
        ui.button("Rename", "RENAME", ui.rect(135, 150, 90, 32),
                  [binding(SYSTEMS, "ApplyChanges", component="ReadFromTextFile")],
                  color=[0.3, 0.33, 0.4, 1], size=14, radius=8),
        ui.label("Level", "Level 1", ui.rect(0, 112, 320, 30), size=22, color=GOLD, bold=True,
                 align="MiddleLeft"),
    ]
    y = 66
    for caption, bar, text, preview in STAT_ROWS:
        kids.append(ui.label(caption.capitalize(), caption, ui.rect(-40, y + 14, 240, 22),
                             size=16, color=DIM, align="MiddleLeft", bold=True))
        kids.append(ui.label(text, "0/100", ui.rect(110, y + 14, 100, 22), size=16, bold=True,
                             align="MiddleRight"))
        kids.append(slider(bar, ui.rect(0, y - 8, 320, 16)))
        # The stats after the next upgrade, as a thin bar under the current one.
        kids.append(slider(preview, ui.rect(0, y - 24, 320, 8)))
        y -= 62
    kids.append(ui.button("Upgrade", None, ui.rect(0, -140, 320, 56), [vc("checkUpgradeStatus")],
                          color=[0.96, 0.55, 0.12, 1], radius=12, children=[
                              ui.label("Price", "Upgrade", ui.stretch(4), size=24, bold=True)]))
    return ui.panel("Stats", kids, rect_comp=ui.rect(210, 10, 360, 360, anchor=(0, 0.5)),
                    color=C_PANEL, radius=16)


def clear(component):
    """A look only: lets presses through to the swatch beneath."""
    return dict(component, raycastTarget=False)


def lock_overlay(name, x, size, radius, price, active):
    """A padlock and price over a locked swatch; the press goes through to the swatch, whose
    handler offers the unlock."""
    return obj(name, comps=[ui.rect(x, 14, size, size),
                            clear(ui.image_comp([0.05, 0.05, 0.07, 0.62], radius=radius))],
               children=[
                   obj("Padlock", comps=[ui.rect(0, 7, 22, 22),
                                         clear(ui.image_comp([1, 1, 1, 1], sprite="lock"))]),
                   obj("Price", comps=[ui.rect(0, -15, 56, 16),
                                       ui.text_comp(str(price), 13, GOLD, bold=True)]),
               ], active=active)


def swatch_row():
    """Paints: swatch k is named "k" (the handlers read the index from the pressed name)."""
    kids = [ui.label("Caption", "PAINT", ui.rect(0, 62, 360, 26), size=20, bold=True, color=DIM)]
    n = len(career.PALETTE)
    xs = [(k - (n - 1) / 2) * 58 for k in range(n)]
    for k in range(n):
        kids.append(ui.button(str(k), None, ui.rect(xs[k], 14, 50, 50), [vc("CheckColorStatus")],
                              color=[1, 1, 1, 1], radius=10))
    for k in range(n):
        kids.append(lock_overlay("ColorLock%d" % k, xs[k], 50, 10, career.PALETTE_PRICES[k],
                                 k > 0))
    return ui.panel("Paint", kids, rect_comp=ui.rect(-210, 120, 380, 150, anchor=(1, 0.5)),
                    color=C_PANEL, radius=16)


def wheel_row():
    kids = [ui.label("Caption", "WHEELS", ui.rect(0, 62, 360, 26), size=20, bold=True,
                     color=DIM)]
    xs = [(k - (WHEEL_SETS - 1) / 2) * 66 for k in range(WHEEL_SETS)]
    for k in range(WHEEL_SETS):
        kids.append(ui.button(str(k), None, ui.rect(xs[k], 14, 58, 58), [vc("CheckWheelStatus")],
                              color=[0.2, 0.22, 0.26, 1], radius=29, children=[
                                  obj("Picture", comps=[ui.rect(0, 0, 46, 46), clear(
                                      ui.image_comp(RIM_SHOWN[k], sprite="wheel"))])]))
    for k in range(WHEEL_SETS):
        kids.append(lock_overlay("WheelLock%d" % k, xs[k], 58, 29, career.WHEEL_PRICES[k],
                                 k > 0))
    return ui.panel("Wheels", kids, rect_comp=ui.rect(-210, -50, 380, 150, anchor=(1, 0.5)),
                    color=C_PANEL, radius=16)


def turn_buttons():
    def hold(name, caption, x, start, end):
        return obj(name, comps=[
            ui.rect(x, 160, 80, 56, anchor=(0.5, 0)),
            ui.image_comp([0.38, 0.41, 0.47, 1], radius=12),
            comp("HoldButton", onDown=[vc(start)], onUp=[vc(end)]),
        ], children=[ui.label("Label", caption, ui.stretch(4), size=30, bold=True)])
    return [hold("TurnLeft", "<<", -230, "NegativeRotateStart", "NegativeRotateEnd"),
            hold("TurnRight", ">>", 230, "PositiveRotateStart", "PositiveRotateEnd")]


def popup(name, confirm_handler):
    """A garage confirmation: child 0 holds its text; confirm and close buttons."""
    path = GARAGE + "/" + name
    return ui.panel(name, [
        ui.panel("Box", [ui.label("Text", "", ui.rect(0, 40, 560, 80), size=30, bold=True)],
                 rect_comp=ui.rect(0, 0, 620, 260), color=[0.14, 0.17, 0.23, 1], radius=18),
        ui.button("Confirm", "UNLOCK" if confirm_handler != "Upgrade_To_Next_Level" else "UPGRADE",
                  ui.rect(-120, -60, 200, 64), [vc(confirm_handler)],
                  color=[0.18, 0.72, 0.36, 1], size=26),
        ui.button("Close", "CLOSE", ui.rect(120, -60, 200, 64), [hide(path)],
                  color=[0.38, 0.41, 0.47, 1], size=26),
    ], color=[0, 0, 0, 0.55], active=False, extra=[comp("PageSwitch")])


def garage_panel():
    return ui.group("Customizations", [stats_panel(), swatch_row(), wheel_row()] + turn_buttons() + [
        popup("ColorPopUp", "UnlockColor"),
        popup("WheelPopUp", "UnlockWheel"),
        popup("UpgradePopUp", "Upgrade_To_Next_Level"),
    ], extra=[comp("CanvasGroup")])


def vehicle_records(car_path):
    out = []
    for c in career.CAREER_CARS:
        base = car_path(c)
        out.append(dict(
            name=c["title"],
            Acceleration=c["stats"][0], Braking=c["stats"][1], Handling=c["stats"][2],
            Max_Acceleration=100, Max_Braking=100, Max_Handling=100, Current_Level=1,
            Upgrade_charges=list(career.UPGRADE_PRICES),
            Upgrade_Amount=[list(u) for u in c["upgrades"]],
            Body=base + "/Body/Paint",
            Colors=career.palette(c),
            Color_Prices=list(career.PALETTE_PRICES),
            Wheels=[base + "/Rims/RimSet%d" % k for k in range(WHEEL_SETS)],
            Wheels_Prices=list(career.WHEEL_PRICES),
            WheelSprite=["wheel"] * WHEEL_SETS,
        ))
    return out


def garage_component(car_path, not_enough_coins):
    G = GARAGE + "/"
    n = len(career.PALETTE)
    return comp("Vehicle_Customizations",
                Parent=GARAGE,
                Name=G + "Stats/Name", Level=G + "Stats/Level", Upgrade_Price=G + "Stats/Upgrade/Price",
                Accel=G + "Stats/Accel", Brake=G + "Stats/Brake", Handle=G + "Stats/Handle",
                Next_Accel=G + "Stats/Next_Accel", Next_Brake=G + "Stats/Next_Brake",
                Next_Handle=G + "Stats/Next_Handle",
                MaxAccel=G + "Stats/MaxAccel", MaxBrake=G + "Stats/MaxBrake",
                MaxHandle=G + "Stats/MaxHandle",
                ColorsReference=[G + "Paint/%d" % k for k in range(n)],
                ColorsLocks=[G + "Paint/ColorLock%d" % k for k in range(n)],
                ColorPopUp=G + "ColorPopUp", UpgradePopUp=G + "UpgradePopUp",
                WheelPopUp=G + "WheelPopUp", NotEnoughCoins=not_enough_coins,
                WheelLocks=[G + "Wheels/WheelLock%d" % k for k in range(WHEEL_SETS)],
                WheelSprite=[G + "Wheels/%d/Picture" % k for k in range(WHEEL_SETS)],
                vehicles=vehicle_records(car_path))
