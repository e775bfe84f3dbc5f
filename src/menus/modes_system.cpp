/*
 * Sells modes and levels for coins and keeps buttons in step with what is open. An item counts as
 * open when its preference string is not empty, whatever the text. A purchase takes two handlers:
 * the first notes the item in ModeToUnlock or NextLevelToUnlock and opens a confirmation dialog,
 * the second checks the item again, opens the result dialog, writes the unlock key, then charges
 * and saves. Modes and levels share ModeResultDialog and one wallet. Mode names take part in
 * preference keys, so they are tested against the other keys.
 */
#include "menus/modes_system.h"

#include "ads/reward_system.h"
#include "menus/data_loader.h"
#include "menus/main_behaviours.h"
#include "menus/purchase_dialog.h"
#include "prefs/coins.h"
#include "prefs/decimal_text.h"
#include "prefs/preference_keys.h"
#include "prefs/settings.h"

#include "platform/pref_store.h"
#include "platform/ui.h"

namespace carpark {

namespace keys = preference_keys;
using platform::PrefStore;
using platform::SceneObject;

namespace {

// The mode and level purchases read a wallet that was never created as empty.
constexpr Wallet kPurchaseCoins{keys::Coins, 0};

/// A level number given as decimal text, or -1.
int levelNumber(std::string_view text) {
    // The fallback lies below every level on sale, so empty or non-numeric text is priced at 0 and
    // refused by UnlockLevel.
    return parseDecimal(text).value_or(-1);
}

// At least one digit must follow the prefix and nothing else may. With prefix "Ab", the name
// "Ab12" matches, while "Ab" and "Ab1x" do not.
bool digitsAfter(std::string_view name, std::string_view prefix) {
    if (name.size() <= prefix.size() || name.substr(0, prefix.size()) != prefix) {
        return false;
    }
    for (char ch : name.substr(prefix.size())) {
        if (ch < '0' || ch > '9') {
            return false;
        }
    }
    return true;
}

} // namespace

// At run time setDialogMessage does nothing when the text is absent and checkModeStatus skips
// empty modes, so a gap in the scene shows up here and not as an error later.
static void check(const ModesSystem& m, platform::CheckReport& report) {
    const SceneObject& self = m.object();
    // The two lists are paired by index. Surplus buttons do no harm, but a mode beyond the end of
    // UnlockButtons has no button that checkModeStatus could show or hide.
    if (m.UnlockButtons.size() < m.Modes.size()) {
        report.problem(self, "ModesSystem.UnlockButtons has fewer entries than Modes");
    }
    for (const auto& mode : m.Modes) {
        if (!mode) {
            report.problem(self, "ModesSystem.Modes has an empty entry");
        } else if (ModesSystem::clashesWithKey(mode->name())) {
            report.problem(*mode, "mode name \"" + mode->name() +
                                      "\" is also another preference key; unlocking it would "
                                      "overwrite that key");
        }
    }
    // message marks the dialogs that setDialogMessage writes to. They need a text under child 0,
    // found by the same lookup that function uses; the other objects only have to exist.
    struct Need {
        const platform::Ref<SceneObject>& ref;
        const char* field;
        bool message;
    };
    for (const Need& n : {Need{m.ModeSelection, "ModeSelection", false},
                          Need{m.ModeConfirmationDialog, "ModeConfirmationDialog", true},
                          Need{m.ModeResultDialog, "ModeResultDialog", true},
                          Need{m.LevelSelection, "LevelSelection", false},
                          Need{m.ControlSelection, "ControlSelection", false},
                          Need{m.LevelConfirmationDialog, "LevelConfirmationDialog", true},
                          Need{m.UnlockLevelButton, "UnlockLevelButton", false}}) {
        if (!n.ref) {
            report.problem(self, std::string("ModesSystem.") + n.field + " is empty");
        } else if (n.message && !(n.ref->child(0) &&
                                  n.ref->child(0)->getComponentInChildren<platform::Text>(true))) {
            report.problem(*n.ref, std::string("ModesSystem.") + n.field + " child 0 has no text");
        }
    }
    // openPurchaseResult finds the offer by this exact name and shows it when the coins fall
    // short.
    if (m.ModeResultDialog && !m.ModeResultDialog->findChild("Free")) {
        report.problem(*m.ModeResultDialog, "ModesSystem.ModeResultDialog has no child \"Free\"");
    }
}

void ModesSystem::describe(platform::TypeBuilder<ModesSystem>& t) {
    t.field("ModeSelection", &ModesSystem::ModeSelection)
        .field("Modes", &ModesSystem::Modes)
        .field("UnlockButtons", &ModesSystem::UnlockButtons)
        .field("ModeConfirmationDialog", &ModesSystem::ModeConfirmationDialog)
        .field("ModeResultDialog", &ModesSystem::ModeResultDialog)
        .field("LevelSelection", &ModesSystem::LevelSelection)
        .field("ControlSelection", &ModesSystem::ControlSelection)
        .field("LevelConfirmationDialog", &ModesSystem::LevelConfirmationDialog)
        .field("UnlockLevelButton", &ModesSystem::UnlockLevelButton)
        .field("ModeToUnlock", &ModesSystem::ModeToUnlock)
        .field("NextLevelToUnlock", &ModesSystem::NextLevelToUnlock)
        .handler("checkModeStatus", &ModesSystem::checkModeStatus)
        .handler("StoreMode", &ModesSystem::StoreMode)
        .handler("StoreModeToUnlock", &ModesSystem::StoreModeToUnlock)
        .handler("unlockMode", &ModesSystem::unlockMode)
        .handler("GetLevelToUnlock", &ModesSystem::GetLevelToUnlock)
        .handler("UnlockLevel", &ModesSystem::UnlockLevel)
        .check(&check);
}

// An empty name counts as a clash, so the check reports a nameless mode too. Fixed keys must match
// exactly, the composite ones by prefix and digits.
bool ModesSystem::clashesWithKey(std::string_view name) {
    if (name.empty()) {
        return true;
    }
    for (std::string_view key : keys::kFixedKeys) {
        if (name == key) {
            return true;
        }
    }
    // Composite keys: level and car unlock flags.
    return digitsAfter(name, keys::Level) || digitsAfter(name, keys::Vehicle);
}

// Level 1 is never sold, so a record of N levels covers the numbers 2 to N + 1, and N + 2 stands
// for nothing left to sell. With 9 entries these are 2 to 10, and 11.
int ModesSystem::lockableLevels() {
    const DataLoader* d = DataLoader::Instance.get();
    return d ? static_cast<int>(d->Levels.size()) : 0;
}

void ModesSystem::onStart() {
    if (menuSettings().UseModeSelection) {
        checkModeStatus();
    }
    // Has to run before the comparison, which would otherwise test whatever number the field held
    // before.
    findLevelToUnlock();
    if (NextLevelToUnlock == std::to_string(lockableLevels() + 2)) {
        setActive(UnlockLevelButton, false);
    }
}

// Takes the lowest number without a key. With 9 lockable levels and keys for 2 and 3, the result
// is "4"; with 2 to 10 all set, it is "11". Without a record the range is just 2, which is also
// the nothing-left value.
void ModesSystem::findLevelToUnlock() {
    int last = lockableLevels() + 2;
    for (int k = 2; k <= last; ++k) {
        if (PrefStore::getString(keys::levelUnlocked(k), "").empty()) {
            NextLevelToUnlock = std::to_string(k);
            return;
        }
    }
    // Every key up to one past the last level is set (a stale key past the levels): all real
    // levels are open, which is what the offer must say rather than keep an old number.
    NextLevelToUnlock = std::to_string(last);
}

// Reads the stored keys afresh on each call, so it can follow a sale, a refusal or a failed save
// alike. An open mode gets a pressable button and loses its unlock button; a locked one the
// reverse.
void ModesSystem::checkModeStatus() {
    for (std::size_t i = 0; i < Modes.size(); ++i) {
        SceneObject* mode = Modes[i].get();
        if (!mode) {
            continue;
        }
        bool open = !PrefStore::getString(keys::modeUnlocked(mode->name()), "").empty();
        if (auto* b = mode->getComponent<platform::Button>()) {
            b->interactable = open;
        }
        if (i < UnlockButtons.size()) {
            setActive(UnlockButtons[i], !open);
        }
    }
}

// The choice is stored first and then read back to pick the next page: Career goes on to the level
// page, any other mode straight to the controls.
void ModesSystem::StoreMode() {
    PrefStore::setString(keys::Mode, pressedName());
    if (PrefStore::getString(keys::Mode, keys::values::Career) == keys::values::Career) {
        setActive(LevelSelection, true);
    } else {
        setActive(ControlSelection, true);
    }
    setActive(ModeSelection, false);
}

// The comparison is exact, including case, so renaming the mode also changes its price to 0.
int ModesSystem::GetModePrice(std::string_view name) {
    return name == "Endless" ? 3000 : 0;
}

// Nothing is charged yet. The name is kept for unlockMode, which asks GetModePrice again, so the
// price shown and the price charged agree.
void ModesSystem::StoreModeToUnlock() {
    std::string name = pressedName();
    setActive(ModeConfirmationDialog, true);
    setDialogMessage(ModeConfirmationDialog, "You want to unlock " + name + " for " +
                                                 std::to_string(GetModePrice(name)) + " ?");
    ModeToUnlock = name;
}

void ModesSystem::unlockMode() {
    // An open mode is not sold again, and a name that is another key is never written.
    if (ModeToUnlock.empty() || clashesWithKey(ModeToUnlock) ||
        !PrefStore::getString(keys::modeUnlocked(ModeToUnlock), "").empty()) {
        checkModeStatus();
        return;
    }
    int price = GetModePrice(ModeToUnlock);
    // When the coins fall short, the dialog already says so and no key has been written.
    if (!openPurchaseResult(ModeResultDialog, kPurchaseCoins, price)) {
        return;
    }
    // The key is written before chargeAndSave so that its single commit covers both the unlock and
    // the payment. Written afterwards, the unlock would not be part of that save.
    PrefStore::setString(keys::modeUnlocked(ModeToUnlock), keys::values::Unlocked);
    const bool saved = chargeAndSave(kPurchaseCoins, price, ModeResultDialog);
    // Comes after the save because a failed one withdraws the key, and the buttons must then show
    // the mode as locked again.
    checkModeStatus();
    if (saved) {
        setDialogMessage(ModeResultDialog, ModeToUnlock + " Unlocked Successfully");
    }
}

// Searches again because UnlockLevel leaves NextLevelToUnlock at the level just sold: after buying
// 4, the field still says "4" until this runs.
void ModesSystem::GetLevelToUnlock() {
    findLevelToUnlock();
    if (NextLevelToUnlock == std::to_string(lockableLevels() + 2)) {
        setActive(UnlockLevelButton, false);
        return;
    }
    setActive(LevelConfirmationDialog, true);
    setDialogMessage(LevelConfirmationDialog,
                     "You want to unlock Level " + NextLevelToUnlock + " for " +
                         std::to_string(GetLevelPrice(NextLevelToUnlock)) + " ?");
}

// Levels 2 to 8 cost 1000, and 9 and 10 cost 200. Any other number, and text that is no number,
// gives 0, so the price alone does not tell whether a level is on sale.
int ModesSystem::GetLevelPrice(std::string_view name) {
    int n = levelNumber(name);
    if (n >= 2 && n <= 8) {
        return 1000;
    }
    if (n == 9 || n == 10) {
        return 200;
    }
    return 0;
}

// The upper bound also refuses the nothing-left number: with 9 lockable levels, 10 can be sold and
// 11 cannot. A repeated press finds the key set and returns before any charge.
void ModesSystem::UnlockLevel() {
    int n = levelNumber(NextLevelToUnlock);
    // Only a real locked level is sold: levels 2 … the last lockable one, once each.
    if (n < 2 || n > lockableLevels() + 1 ||
        !PrefStore::getString(keys::levelUnlocked(n), "").empty()) {
        return;
    }
    int price = GetLevelPrice(NextLevelToUnlock);
    if (!openPurchaseResult(ModeResultDialog, kPurchaseCoins, price)) {
        return;
    }
    PrefStore::setString(keys::levelUnlocked(n), keys::values::unlocked);
    const bool saved = chargeAndSave(kPurchaseCoins, price, ModeResultDialog);
    // Runs on either outcome, after the save, because a failed save has withdrawn the key by then.
    if (MainBehaviours* m = MainBehaviours::Instance.get()) {
        m->Locker();
    }
    if (saved) {
        setDialogMessage(ModeResultDialog, "Level " + NextLevelToUnlock + " Unlocked Successfully");
    }
}

} // namespace carpark
