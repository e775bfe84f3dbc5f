"""The settings page, the remapping page and the controls help, shared by both main menus (and
the help by both level scenes). Each page is a full-screen panel appended to a canvas, so it
draws over the pages before it; the menus' own child layouts are left as they are."""
from .core import obj, comp, binding, UI_COLORS
from . import ui

C = UI_COLORS
BACKGROUND = [0.06, 0.07, 0.1, 0.97]
OPAQUE = [0.06, 0.07, 0.1, 1]
CONTROL_BG = [0.1, 0.12, 0.16, 1]
ACTIONS = ["Drive", "Brake / reverse", "Steer left", "Steer right", "Handbrake", "Camera view",
           "Pause"]

# Two columns that fit a 4:3 window; the right one stays above the bottom right's rectangle
# banner (300 by 250), so it holds fewer rows.
COLUMN_X = (-235, 235)
ROW_TOP = 172
ROW_STEP = 58


def title(text):
    # Below the menus' top banner.
    return ui.label("Title", text, ui.rect(0, -80, 900, 56, anchor=(0.5, 1)), size=42, bold=True)


def _row_y(i):
    return ROW_TOP - i * ROW_STEP


def _label(text, x, y):
    return ui.label("Label", text, ui.rect(x - 117, y, 214, 44), size=21, align="MiddleLeft")


def _slider_row(name, text, x, y, lo, hi, step):
    slider = obj("Slider", comps=[
        ui.rect(x + 70, y, 140, 28), ui.image_comp(CONTROL_BG, radius=14),
        comp("Button", onClick=[]),
        comp("Slider", minValue=float(lo), maxValue=float(hi), wholeNumbers=True,
             keyStep=float(step))])
    return ui.group(name, [_label(text, x, y), slider,
                           ui.label("Value", "", ui.rect(x + 200, y, 60, 44), size=22,
                                    bold=True, align="MiddleRight")])


def _choice_row(name, text, x, y, page, handler):
    button = ui.button("Choice", "-", ui.rect(x + 115, y, 230, 44),
                       [binding(page, handler, component="SettingsPage")], color=C["blue"],
                       size=20)
    return ui.group(name, [_label(text, x, y), button])


# Rows top to bottom: a slider (row name, caption, SettingsPage field, value field, range in
# percent, key step) or a choice (row name, caption, value field, handler).
LEFT_ROWS = [
    ("Music", "Music volume", "musicVolume", "musicValue", 0, 100, 10),
    ("Effects", "Effects volume", "effectsVolume", "effectsValue", 0, 100, 10),
    ("Sensitivity", "Sensitivity", "steeringSensitivity", "sensitivityValue", 50, 150, 5),
    ("DeadZone", "Tilt dead zone", "tiltDeadZone", "deadZoneValue", 0, 50, 5),
    ("StartCamera", "Camera at start", "startCameraValue", "NextStartCamera"),
    ("Sensors", "Parking sensors", "sensorsValue", "ToggleParkingSensors"),
    ("LookBack", "Look-back camera", "lookBackValue", "ToggleLookBackCamera"),
]
RIGHT_ROWS = [
    ("Shadows", "Shadows", "shadowsValue", "ToggleShadows"),
    ("ShadowResolution", "Shadow detail", "shadowResolutionValue", "NextShadowResolution"),
    ("AntiAliasing", "Smoothing", "antiAliasingValue", "NextAntiAliasing"),
    ("RenderScale", "Render scale", "renderScale", "renderScaleValue", 50, 100, 5),
    ("Ghost", "Ghost car", "ghostValue", "ToggleGhostCar"),
]


def _rows(rows, x, me, fields):
    out = []
    for i, row in enumerate(rows):
        y = _row_y(i)
        if len(row) == 7:
            name, caption, field, value, lo, hi, step = row
            out.append(_slider_row(name, caption, x, y, lo, hi, step))
            fields[field] = "%s/%s/Slider" % (me, name)
            fields[value] = "%s/%s/Value" % (me, name)
        else:
            name, caption, value, handler = row
            out.append(_choice_row(name, caption, x, y, me, handler))
            fields[value] = "%s/%s/Choice/Label" % (me, name)
    return out


def settings_panel(root, help_host):
    """root: the canvas path ("/Canvas"); help_host: the object with the ControlsHelp."""
    me = root + "/SettingsPanel"
    fields = {}
    lx, rx = COLUMN_X
    rows = _rows(LEFT_ROWS, lx, me, fields) + _rows(RIGHT_ROWS, rx, me, fields)
    heads = [ui.label("SoundHead", "SOUND AND DRIVING", ui.rect(lx, ROW_TOP + 48, 450, 32),
                      size=20, bold=True, color=C["gold"]),
             ui.label("GraphicsHead", "GRAPHICS", ui.rect(rx, ROW_TOP + 48, 450, 32),
                      size=20, bold=True, color=C["gold"])]
    # Left of the rectangle banner's corner at every window shape.
    buttons = [
        ui.button("RemapButton", "KEYS AND BUTTONS", ui.rect(-355, 60, 230, 56, anchor=(0.5, 0)),
                  [binding(root + "/RemapPanel", "Show", component="PageSwitch")],
                  color=C["orange"], size=18),
        ui.button("HelpButton", "SHOW CONTROLS", ui.rect(-115, 60, 230, 56, anchor=(0.5, 0)),
                  [binding(help_host, "Open", component="ControlsHelp")], color=C["blue"],
                  size=18),
        ui.button("BackButton", "BACK", ui.rect(85, 60, 150, 56, anchor=(0.5, 0)),
                  [binding(me, "Close", component="SettingsPage")], color=C["grey"], size=20,
                  cancel=True),
    ]
    kids = [title("SETTINGS")] + heads + rows + buttons
    return ui.panel("SettingsPanel", kids, color=BACKGROUND, active=False,
                    extra=[comp("SettingsPage", **fields)])


REMAP_COLUMNS = (-350, -120, 65, 270)  # action, key, second key, controller
REMAP_TOP = 192  # every row above the bottom right's rectangle banner
REMAP_STEP = 46


def remap_panel(root):
    me = root + "/RemapPanel"
    ax, k1x, k2x, px = REMAP_COLUMNS
    head_y = REMAP_TOP + 40
    kids = [title("KEYS AND BUTTONS")]
    for name, caption, x, w in [("ActionHead", "ACTION", ax, 200), ("KeyHead", "KEY", k1x, 170),
                                ("SecondHead", "2ND KEY", k2x, 170),
                                ("PadHead", "CONTROLLER", px, 210)]:
        kids.append(ui.label(name, caption, ui.rect(x, head_y, w, 30), size=18, bold=True,
                             color=C["gold"]))
    key_labels, pad_labels = [], []
    for i, caption in enumerate(ACTIONS):
        y = REMAP_TOP - i * REMAP_STEP
        row = "Row%d" % (i + 1)
        cells = [ui.label("Action", caption, ui.rect(ax, y, 200, 40), size=20,
                          align="MiddleLeft")]
        for slot, x in enumerate((k1x, k2x)):
            cells.append(ui.button("Key%d" % (slot + 1), "-", ui.rect(x, y, 170, 40),
                                   [binding(me, "RebindKey", arg=i * 2 + slot,
                                            component="RemapPage")],
                                   color=C["blue"], size=20))
            key_labels.append("%s/%s/Key%d/Label" % (me, row, slot + 1))
        cells.append(ui.button("Pad", "-", ui.rect(px, y, 210, 40),
                               [binding(me, "RebindPad", arg=i, component="RemapPage")],
                               color=C["panelLight"], size=20))
        pad_labels.append("%s/%s/Pad/Label" % (me, row))
        kids.append(ui.group(row, cells))
    kids += [
        ui.label("Message", "", ui.rect(-140, 165, 620, 50, anchor=(0.5, 0)), size=20,
                 bold=True, color=C["gold"]),
        ui.button("ResetButton", "RESET TO DEFAULTS", ui.rect(-320, 60, 260, 56,
                                                             anchor=(0.5, 0)),
                  [binding(me, "ResetDefaults", component="RemapPage")], color=C["orange"],
                  size=20),
        ui.button("BackButton", "BACK", ui.rect(-60, 60, 200, 56, anchor=(0.5, 0)),
                  [binding(me, "Hide", component="PageSwitch")], color=C["grey"], size=20,
                  cancel=True),
    ]
    return ui.panel("RemapPanel", kids, color=OPAQUE, active=False,
                    extra=[comp("RemapPage", keyLabels=key_labels, padLabels=pad_labels,
                                message=me + "/Message"), comp("PageSwitch")])


def help_panel(host):
    """The controls help, closed by its OK button through the ControlsHelp on host."""
    box = ui.panel("Box", [
        ui.label("Title", "CONTROLS", ui.rect(0, 215, 700, 56), size=40, bold=True),
        ui.label("Text", "", ui.rect(0, 30, 820, 280), size=21, align="MiddleLeft"),
        ui.button("OkButton", "OK", ui.rect(0, -205, 220, 60),
                  [binding(host, "Close", component="ControlsHelp")], color=C["green"],
                  size=24, cancel=True, default_focus=True),
    ], rect_comp=ui.rect(0, 0, 900, 520), color=C["panelLight"], radius=18)
    return ui.panel("ControlsHelpPanel", [box], color=C["dim"], active=False)


def help_component(root, first_level=False):
    """The ControlsHelp for a help panel under the canvas at root."""
    kw = {"panel": root + "/ControlsHelpPanel", "text": root + "/ControlsHelpPanel/Box/Text"}
    if first_level:
        kw["showOnFirstLevel"] = True
    return comp("ControlsHelp", **kw)


def menu_pages(root, help_host):
    """The three panels a main menu appends to its canvas at root, last."""
    return [settings_panel(root, help_host), remap_panel(root), help_panel(help_host)]


def open_button(root, rect_comp, color=None, size=24):
    """The main menu's way to the settings page."""
    return ui.button("SettingsButton", "SETTINGS", rect_comp,
                     [binding(root + "/SettingsPanel", "Open", component="SettingsPage")],
                     color=color or C["grey"], size=size)


def menu_music():
    """The menus' music, on the music bus so the music volume sets it."""
    return obj("Music", comps=[comp("AudioSource", clip="music", volume=0.8, loop=True,
                                    playOnStart=True, music=True)])
