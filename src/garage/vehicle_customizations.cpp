/*
 * Runs the garage page for the shown car: it displays stats, paints and wheel sets from one
 * vehicle record, sells locked items and upgrades for coins, and turns the car while a rotate
 * button is held. Handlers find the record through current(), and progress is kept in PrefStore
 * under keys made from the record's name, with the record supplying defaults. A purchase runs in a
 * fixed order: CheckBalance takes the coins, the unlock marker or new stats are written, saved()
 * commits, and only then is the page updated. Pressing a locked swatch only previews the item and
 * remembers its index for the later unlock call.
 */
#include "garage/vehicle_customizations.h"

#include "ads/reward_system.h"
#include "prefs/car_showcase.h"
#include "prefs/coins.h"
#include "prefs/decimal_text.h"
#include "prefs/preference_keys.h"
#include "prefs/settings.h"

#include "platform/pref_store.h"
#include "platform/time.h"

#include <cmath>
#include <cstdio>

namespace carpark {

namespace keys = preference_keys;
using platform::PrefStore;
using platform::SceneObject;

// Set by onCreate only when customization is switched on, so it can be empty while a panel exists.
platform::Ref<Vehicle_Customizations> Vehicle_Customizations::Instance;

namespace {

// Upgrade steps hold absolute stats as floats; a stat is their whole part.
int truncated(float v) {
    // The negated comparison also catches NaN, for which every ordered comparison is false. The
    // bound lies below the largest 32-bit int, because converting a float that does not fit is
    // undefined behaviour. 62.9 becomes 62 and -3.7 becomes -3.
    if (!(std::fabs(v) < 2.0e9f)) {
        return 0;
    }
    return static_cast<int>(std::trunc(v));
}

void setSlider(const platform::Ref<platform::Slider>& s, float value) {
    if (platform::Slider* slider = s.get()) {
        slider->setValue(value);
    }
}

void setMax(const platform::Ref<platform::Slider>& s, int max) {
    if (platform::Slider* slider = s.get()) {
        slider->maxValue = static_cast<float>(max);
    }
}

// Writes into the first child of the pop-up, so the Text must sit on or under that child. If the
// pop-up, the child or the Text is missing, nothing changes.
void setPopUpText(const platform::Ref<SceneObject>& popUp, std::string text) {
    SceneObject* p = popUp.get();
    SceneObject* c = p ? p->child(0) : nullptr;
    if (auto* t = c ? c->getComponentInChildren<platform::Text>(true) : nullptr) {
        t->text = std::move(text);
    }
}

// Guards indexing into a record's lists, whose lengths come from content and need not match the
// number of swatches on the page.
template <class T> bool inRange(const std::vector<T>& v, int i) {
    return i >= 0 && static_cast<std::size_t>(i) < v.size();
}

} // namespace

// FieldTraits::read looks keys up by these strings, so changing one breaks the data that uses it.
// displayName, Next_Upgrade_charges and Next_Upgrade_index are left out, so a record that names
// them gets a "no such field" error.
void Vehicle_Customizations::vehicle::describe(platform::TypeBuilder<vehicle>& t) {
    t.field("name", &vehicle::name)
        .field("Acceleration", &vehicle::Acceleration)
        .field("Braking", &vehicle::Braking)
        .field("Handling", &vehicle::Handling)
        .field("Max_Acceleration", &vehicle::Max_Acceleration)
        .field("Max_Braking", &vehicle::Max_Braking)
        .field("Max_Handling", &vehicle::Max_Handling)
        .field("Current_Level", &vehicle::Current_Level)
        .field("Upgrade_charges", &vehicle::Upgrade_charges)
        .field("Upgrade_Amount", &vehicle::Upgrade_Amount)
        .field("Body", &vehicle::Body)
        .field("Colors", &vehicle::Colors)
        .field("Color_Prices", &vehicle::Color_Prices)
        .field("Wheels", &vehicle::Wheels)
        .field("Wheels_Prices", &vehicle::Wheels_Prices)
        .field("WheelSprite", &vehicle::WheelSprite);
}

static void check(const Vehicle_Customizations& g, platform::CheckReport& report) {
    const SceneObject& self = g.object();
    if (!g.Parent) {
        report.problem(self, "Vehicle_Customizations.Parent is empty");
    }
    for (std::size_t i = 0; i < g.ColorsReference.size(); ++i) {
        const SceneObject* s = g.ColorsReference[i].get();
        // pressedSwatch turns the object's name into the index, so a swatch at position 2 named
        // "3" would select paint 3.
        if (s && s->name() != std::to_string(i)) {
            report.problem(*s, "paint swatch " + std::to_string(i) + " must be named \"" +
                                   std::to_string(i) + "\"");
        }
    }
    // SetValues stops at the shorter of the two lists, so a swatch past the end of ColorsLocks
    // never has its lock updated.
    if (g.ColorsLocks.size() < g.ColorsReference.size()) {
        report.problem(self, "Vehicle_Customizations.ColorsLocks is shorter than ColorsReference");
    }
    for (const auto& v : g.vehicles) {
        std::string at = "vehicle \"" + v.name + "\": ";
        if (v.name.empty()) {
            report.problem(self, "a vehicle record has no name");
        }
        // GetValues takes Current_Level - 1 as the index of the next step; level 0 would give -1
        // and no upgrade could be offered.
        if (v.Current_Level < 1) {
            report.problem(self, at + "Current_Level must be 1 or more");
        }
        // Entry i of both lists describes one step, its price and its resulting stats.
        // Upgrade_To_Next_Level refuses a step that has a price but no stats.
        if (v.Upgrade_Amount.size() < v.Upgrade_charges.size()) {
            report.problem(self, at + "fewer Upgrade_Amount steps than Upgrade_charges");
        }
        if (v.Colors.size() < g.ColorsReference.size() ||
            v.Color_Prices.size() < g.ColorsReference.size()) {
            report.problem(self, at + "fewer Colors or Color_Prices than paint swatches");
        }
        if (v.Wheels.size() < g.WheelLocks.size() || v.Wheels_Prices.size() < g.WheelLocks.size()) {
            report.problem(self, at + "fewer Wheels or Wheels_Prices than wheel swatches");
        }
        if (!v.Body) {
            report.problem(self, at + "Body is empty");
        }
        for (int price : v.Upgrade_charges) {
            if (price < 0) {
                report.problem(self, at + "a negative upgrade price");
            }
        }
    }
}

// SetColor and Set_Wheel are not registered as handlers because they are reached through
// CheckColorStatus and CheckWheelStatus, which first make sure the item is unlocked.
void Vehicle_Customizations::describe(platform::TypeBuilder<Vehicle_Customizations>& t) {
    t.field("Parent", &Vehicle_Customizations::Parent)
        .field("Name", &Vehicle_Customizations::Name)
        .field("Level", &Vehicle_Customizations::Level)
        .field("Upgrade_Price", &Vehicle_Customizations::Upgrade_Price)
        .field("Accel", &Vehicle_Customizations::Accel)
        .field("Brake", &Vehicle_Customizations::Brake)
        .field("Handle", &Vehicle_Customizations::Handle)
        .field("Next_Accel", &Vehicle_Customizations::Next_Accel)
        .field("Next_Brake", &Vehicle_Customizations::Next_Brake)
        .field("Next_Handle", &Vehicle_Customizations::Next_Handle)
        .field("MaxAccel", &Vehicle_Customizations::MaxAccel)
        .field("MaxBrake", &Vehicle_Customizations::MaxBrake)
        .field("MaxHandle", &Vehicle_Customizations::MaxHandle)
        .field("ColorsReference", &Vehicle_Customizations::ColorsReference)
        .field("ColorsLocks", &Vehicle_Customizations::ColorsLocks)
        .field("ColorPopUp", &Vehicle_Customizations::ColorPopUp)
        .field("UpgradePopUp", &Vehicle_Customizations::UpgradePopUp)
        .field("WheelPopUp", &Vehicle_Customizations::WheelPopUp)
        .field("NotEnoughCoins", &Vehicle_Customizations::NotEnoughCoins)
        .field("WheelLocks", &Vehicle_Customizations::WheelLocks)
        .field("WheelSprite", &Vehicle_Customizations::WheelSprite)
        .field("vehicles", &Vehicle_Customizations::vehicles)
        .handler("SetValues", &Vehicle_Customizations::SetValues)
        .handler("CheckColorStatus", &Vehicle_Customizations::CheckColorStatus)
        .handler("UnlockColor", &Vehicle_Customizations::UnlockColor)
        .handler("CheckWheelStatus", &Vehicle_Customizations::CheckWheelStatus)
        .handler("UnlockWheel", &Vehicle_Customizations::UnlockWheel)
        .handler("checkUpgradeStatus", &Vehicle_Customizations::checkUpgradeStatus)
        .handler("Upgrade_To_Next_Level", &Vehicle_Customizations::Upgrade_To_Next_Level)
        .handler("PositiveRotateStart", &Vehicle_Customizations::PositiveRotateStart)
        .handler("PositiveRotateEnd", &Vehicle_Customizations::PositiveRotateEnd)
        .handler("NegativeRotateStart", &Vehicle_Customizations::NegativeRotateStart)
        .handler("NegativeRotateEnd", &Vehicle_Customizations::NegativeRotateEnd)
        .check(&check);
}

void Vehicle_Customizations::onCreate() {
    // With customization off the panel is hidden and never becomes Instance, so code going through
    // Instance does not reach a disabled panel.
    if (!menuSettings().UseCarCustomization) {
        setActive(Parent, false);
        return;
    }
    Instance = this;
}

void Vehicle_Customizations::onStart() {
    if (menuSettings().UseCarCustomization) {
        SetValues();
    } else {
        setActive(Parent, false);
    }
}

void Vehicle_Customizations::onDestroy() {
    // Another panel may have replaced this one in Instance by now; its reference must survive this
    // panel's destruction.
    if (Instance.get() == this) {
        Instance.reset();
    }
}

// Without a showcase the first record is used; an index with no record gives null, which each
// caller has to handle. The pointer leads into the vehicles vector, so it must not be kept across
// a change to that vector's size.
Vehicle_Customizations::vehicle* Vehicle_Customizations::current() {
    const CarShowcase* shown = CarShowcase::current().get();
    int i = shown ? shown->shownCarIndex() : 0;
    return inRange(vehicles, i) ? &vehicles[static_cast<std::size_t>(i)] : nullptr;
}

// For example, a colour of 1, 0.5, 0, 1 becomes "RGBA(1.000, 0.500, 0.000, 1.000)".
std::string Vehicle_Customizations::colorText(platform::Color c) {
    char buf[96];
    std::snprintf(buf, sizeof buf, "RGBA(%.3f, %.3f, %.3f, %.3f)", static_cast<double>(c.r),
                  static_cast<double>(c.g), static_cast<double>(c.b), static_cast<double>(c.a));
    return buf;
}

// Changes the material only and stores nothing, which lets CheckColorStatus use it for a preview.
// An index outside Colors leaves the current paint in place.
void Vehicle_Customizations::paint(vehicle& v, int k) {
    if (!inRange(v.Colors, k)) {
        return;
    }
    if (platform::Renderer* body = v.Body.get()) {
        body->material().setColor(v.Colors[static_cast<std::size_t>(k)]);
    }
}

// Leaves at most one wheel set visible. An index outside Wheels hides them all, so with 4 sets, k
// = 4 shows none. Like paint, it stores nothing.
void Vehicle_Customizations::showWheel(vehicle& v, int k) {
    for (std::size_t i = 0; i < v.Wheels.size(); ++i) {
        if (static_cast<int>(i) != k) {
            setActive(v.Wheels[i], false);
        }
    }
    if (inRange(v.Wheels, k)) {
        setActive(v.Wheels[static_cast<std::size_t>(k)], true);
    }
}

// Loads the shown car's stored progress into its record and updates the stat texts, slider ranges,
// upgrade preview, paint and wheels. The record's present values are the defaults, so a car with
// nothing stored keeps its configured stats.
void Vehicle_Customizations::GetValues() {
    vehicle* v = current();
    if (!v) {
        return;
    }
    v->Acceleration = PrefStore::getInt(keys::vehicleAcceleration(v->name), v->Acceleration);
    v->Braking = PrefStore::getInt(keys::vehicleBraking(v->name), v->Braking);
    v->Handling = PrefStore::getInt(keys::vehicleHandling(v->name), v->Handling);
    v->Current_Level = PrefStore::getInt(keys::vehicleCurrentLevel(v->name), v->Current_Level);
    setText(MaxAccel, std::to_string(v->Acceleration) + "/" + std::to_string(v->Max_Acceleration));
    setText(MaxBrake, std::to_string(v->Braking) + "/" + std::to_string(v->Max_Braking));
    setText(MaxHandle, std::to_string(v->Handling) + "/" + std::to_string(v->Max_Handling));
    setMax(Accel, v->Max_Acceleration);
    setMax(Next_Accel, v->Max_Acceleration);
    setMax(Brake, v->Max_Braking);
    setMax(Next_Brake, v->Max_Braking);
    setMax(Handle, v->Max_Handling);
    setMax(Next_Handle, v->Max_Handling);
    int levels = static_cast<int>(v->Upgrade_charges.size());
    // The preview shows the step of the previous refresh: right after an upgrade that is the
    // step just bought.
    if (v->Current_Level < levels && inRange(v->Upgrade_Amount, v->Next_Upgrade_index)) {
        const platform::Vec3& step =
            v->Upgrade_Amount[static_cast<std::size_t>(v->Next_Upgrade_index)];
        setSlider(Next_Accel, step.x);
        setSlider(Next_Brake, step.y);
        setSlider(Next_Handle, step.z);
    } else {
        setSlider(Next_Accel, 0);
        setSlider(Next_Brake, 0);
        setSlider(Next_Handle, 0);
    }
    // This must come after the preview above, which still needs the old index. With 3 charges,
    // level 1 gives index 0 and level 3 gives index 2. Level 4 gives index 3, which has no charge,
    // so Next_Upgrade_charges keeps its last value; SetValues does not show it at the top level.
    v->Next_Upgrade_index = v->Current_Level - 1;
    if (v->Current_Level <= levels && inRange(v->Upgrade_charges, v->Next_Upgrade_index)) {
        v->Next_Upgrade_charges =
            v->Upgrade_charges[static_cast<std::size_t>(v->Next_Upgrade_index)];
    }
    // Paint and wheels are put back to the stored choice, or to entry 0 when none is stored. This
    // is also what ends a preview of an item that was not bought.
    std::string colorKey = keys::vehicleColor(v->name);
    paint(*v, PrefStore::hasKey(colorKey) ? PrefStore::getInt(colorKey, 0) : 0);
    std::string wheelKey = keys::vehicleWheel(v->name);
    showWheel(*v, PrefStore::hasKey(wheelKey) ? PrefStore::getInt(wheelKey, 0) : 0);
}

void Vehicle_Customizations::SetValues() {
    // Must run first: the level and the next charge shown below are refreshed there.
    GetValues();
    vehicle* v = current();
    if (!v) {
        return;
    }
    setText(Name, v->shownName());
    setText(Level, "Level " + std::to_string(v->Current_Level));
    // Each charge buys one level starting from level 1, so 3 charges make level 4 the top.
    bool top = v->Current_Level > static_cast<int>(v->Upgrade_charges.size());
    setText(Upgrade_Price, top ? std::string("Super Sonic")
                               : "Upgrade   " + std::to_string(v->Next_Upgrade_charges));
    for (std::size_t i = 0; i < ColorsReference.size(); ++i) {
        SceneObject* swatch = ColorsReference[i].get();
        auto* image = swatch ? swatch->getComponent<platform::Image>() : nullptr;
        if (image && i < v->Colors.size()) {
            image->color = v->Colors[i];
        }
    }
    // Starts at 1, so the lock of entry 0 is never touched here. An item counts as unlocked when
    // its marker key exists, whatever its value.
    for (std::size_t k = 1; k < ColorsReference.size() && k < ColorsLocks.size(); ++k) {
        setActive(ColorsLocks[k],
                  !PrefStore::hasKey(keys::vehicleColorUnlocked(v->name, static_cast<int>(k))));
    }
    for (std::size_t i = 0; i < WheelSprite.size(); ++i) {
        if (platform::Image* image = WheelSprite[i].get(); image && i < v->WheelSprite.size()) {
            image->sprite = v->WheelSprite[i];
        }
    }
    for (std::size_t k = 1; k < WheelLocks.size(); ++k) {
        setActive(WheelLocks[k],
                  !PrefStore::hasKey(keys::vehicleWheelUnlocked(v->name, static_cast<int>(k))));
    }
}

// More than a check: on true the price has already been spent, so call it once per purchase,
// directly before granting the item. On false the caller must grant nothing. The coin display is
// refreshed only if a RewardSystem is found.
bool Vehicle_Customizations::CheckBalance(int price) {
    if (!kCareerCoins.spend(price)) {
        return false;
    }
    if (RewardSystem* r = RewardSystem::find()) {
        r->UpdateCoins();
    }
    return true;
}

bool Vehicle_Customizations::saved(const platform::Ref<platform::SceneObject>& popUp) {
    if (PrefStore::commit()) {
        return true;
    }
    setActive(popUp, false);
    // Reads the store again, so locks, stats, paint and wheels drop whatever the failed purchase
    // had shown.
    SetValues();
    if (RewardSystem* r = RewardSystem::find()) {
        r->UpdateCoins();
    }
    return false;
}

int Vehicle_Customizations::pressedSwatch(std::size_t count) {
    // A swatch named anything but a plain index below count selects nothing.
    int k = parseDecimal(platform::pressedName()).value_or(-1);
    // With a count of 5, "3" gives 3, while "5" and "Red" give -1.
    return k >= 0 && static_cast<std::size_t>(k) < count ? k : -1;
}

void Vehicle_Customizations::CheckColorStatus() {
    vehicle* v = current();
    int k = pressedSwatch(ColorsReference.size());
    if (!v || k < 0) {
        return;
    }
    // An unlocked paint is applied at once. SetColor reads the pressed name again, so it has to be
    // called during the same press.
    if (PrefStore::hasKey(keys::vehicleColorUnlocked(v->name, k))) {
        SetColor();
        return;
    }
    // UnlockColor takes its index from here, not from the pressed name, because it runs on a later
    // press.
    color_to_unlock = k;
    int price = inRange(v->Color_Prices, k) ? v->Color_Prices[static_cast<std::size_t>(k)] : 0;
    setPopUpText(ColorPopUp, "Want To Unlock For " + std::to_string(price) + "$");
    setActive(ColorPopUp, true);
    setActive(WheelPopUp, false);
    setActive(UpgradePopUp, false);
    // Preview only: no key is written, so the next SetValues brings the stored paint back.
    paint(*v, k);
}

void Vehicle_Customizations::SetColor() {
    vehicle* v = current();
    int k = pressedSwatch(ColorsReference.size());
    if (!v || k < 0 || !inRange(v->Colors, k)) {
        return;
    }
    paint(*v, k);
    PrefStore::setInt(keys::vehicleColor(v->name), k);
    // Unlike the index above, this key carries no vehicle name: it holds the colour text of the
    // paint applied last, whichever car it was for.
    PrefStore::setString(keys::ColorValues, colorText(v->Colors[static_cast<std::size_t>(k)]));
}

// Buys the paint remembered by CheckColorStatus. One without an entry in Color_Prices cannot be
// bought.
void Vehicle_Customizations::UnlockColor() {
    vehicle* v = current();
    if (!v || !inRange(v->Color_Prices, color_to_unlock)) {
        return;
    }
    std::string marker = keys::vehicleColorUnlocked(v->name, color_to_unlock);
    // A paint already owned (a confirm pressed twice) is applied, not charged again.
    if (!PrefStore::hasKey(marker)) {
        // The coins are taken before the marker is written, so a refused payment leaves the paint
        // locked.
        if (!CheckBalance(v->Color_Prices[static_cast<std::size_t>(color_to_unlock)])) {
            setActive(NotEnoughCoins, true);
            return;
        }
        PrefStore::setString(marker, keys::values::unlocked);
        // On failure saved() has already closed the pop-up and redrawn the page, so nothing
        // further may be applied or stored.
        if (!saved(ColorPopUp)) {
            return;
        }
    }
    for (std::size_t k = 1; k < ColorsReference.size(); ++k) {
        int ki = static_cast<int>(k);
        bool open = PrefStore::hasKey(keys::vehicleColorUnlocked(v->name, ki));
        if (k < ColorsLocks.size()) {
            setActive(ColorsLocks[k], !open);
        }
        if (open && k < v->Colors.size()) {
            paint(*v, ki);
            PrefStore::setInt(keys::vehicleColor(v->name), ki);
            PrefStore::setString(keys::ColorValues, colorText(v->Colors[k]));
        }
    }
}

// The wheel counterpart of CheckColorStatus. WheelLocks gives the number of wheel swatches, so it
// needs one entry for each, including entry 0.
void Vehicle_Customizations::CheckWheelStatus() {
    vehicle* v = current();
    int k = pressedSwatch(WheelLocks.size());
    if (!v || k < 0) {
        return;
    }
    if (PrefStore::hasKey(keys::vehicleWheelUnlocked(v->name, k))) {
        Set_Wheel();
        return;
    }
    // Kept for UnlockWheel, separately from color_to_unlock, so a pending paint choice is not
    // overwritten.
    wheel_to_unlock = k;
    int price = inRange(v->Wheels_Prices, k) ? v->Wheels_Prices[static_cast<std::size_t>(k)] : 0;
    setPopUpText(WheelPopUp, "Want To Unlock For " + std::to_string(price) + "$");
    setActive(WheelPopUp, true);
    setActive(ColorPopUp, false);
    setActive(UpgradePopUp, false);
    // Shows the set as a preview without storing it; the next SetValues returns to the stored set.
    showWheel(*v, k);
}

void Vehicle_Customizations::Set_Wheel() {
    vehicle* v = current();
    int k = pressedSwatch(WheelLocks.size());
    if (!v || k < 0) {
        return;
    }
    showWheel(*v, k);
    PrefStore::setInt(keys::vehicleWheel(v->name), k);
}

void Vehicle_Customizations::UnlockWheel() {
    vehicle* v = current();
    if (!v || !inRange(v->Wheels_Prices, wheel_to_unlock)) {
        return;
    }
    std::string marker = keys::vehicleWheelUnlocked(v->name, wheel_to_unlock);
    // As with paints, an existing marker skips the payment, so confirming twice costs the price
    // once.
    if (!PrefStore::hasKey(marker)) {
        if (!CheckBalance(v->Wheels_Prices[static_cast<std::size_t>(wheel_to_unlock)])) {
            setActive(NotEnoughCoins, true);
            return;
        }
        PrefStore::setString(marker, keys::values::unlocked);
        if (!saved(WheelPopUp)) {
            return;
        }
    }
    for (std::size_t k = 1; k < WheelLocks.size(); ++k) {
        int ki = static_cast<int>(k);
        bool open = PrefStore::hasKey(keys::vehicleWheelUnlocked(v->name, ki));
        setActive(WheelLocks[k], !open);
        if (open) {
            PrefStore::setInt(keys::vehicleWheel(v->name), ki);
            if (k < v->Wheels.size()) {
                setActive(v->Wheels[k], true);
            }
        }
    }
}

// Indexes Upgrade_charges without a check, so callers must first make sure that Next_Upgrade_index
// is in range. At level 2 the index is 1, and the text offers level 3 at the second charge.
void Vehicle_Customizations::showUpgradeOffer(vehicle& v) {
    setPopUpText(
        UpgradePopUp,
        "Upgrade To Level " + std::to_string(v.Current_Level + 1) + " for " +
            std::to_string(v.Upgrade_charges[static_cast<std::size_t>(v.Next_Upgrade_index)]) +
            "$");
}

void Vehicle_Customizations::checkUpgradeStatus() {
    vehicle* v = current();
    // Nothing is offered at the top level. The range test also protects the unchecked access in
    // showUpgradeOffer.
    if (!v || v->Current_Level > static_cast<int>(v->Upgrade_charges.size()) ||
        !inRange(v->Upgrade_charges, v->Next_Upgrade_index)) {
        return;
    }
    showUpgradeOffer(*v);
    setActive(WheelPopUp, false);
    setActive(ColorPopUp, false);
    setActive(UpgradePopUp, true);
}

void Vehicle_Customizations::Upgrade_To_Next_Level() {
    vehicle* v = current();
    // Price and stats are both checked before any coins are taken, because upgrade() indexes
    // Upgrade_Amount unchecked and must not fail after payment.
    if (!v || v->Current_Level > static_cast<int>(v->Upgrade_charges.size()) ||
        !inRange(v->Upgrade_charges, v->Next_Upgrade_index) ||
        !inRange(v->Upgrade_Amount, v->Next_Upgrade_index)) {
        return;
    }
    if (!CheckBalance(v->Upgrade_charges[static_cast<std::size_t>(v->Next_Upgrade_index)])) {
        setActive(NotEnoughCoins, true);
        return;
    }
    upgrade();
    if (!saved(UpgradePopUp)) {
        return;
    }
    // Moves the record to the new level and next index, so the tests below and a further press
    // concern the following step, not the one just bought.
    SetValues();
    // The open pop-up offers the following step at its own price, or closes at the top.
    if (v->Current_Level > static_cast<int>(v->Upgrade_charges.size()) ||
        !inRange(v->Upgrade_charges, v->Next_Upgrade_index)) {
        setActive(UpgradePopUp, false);
    } else {
        showUpgradeOffer(*v);
    }
}

// Writes the new stats and level to PrefStore but leaves the record alone. If the commit fails,
// the record still holds the old values, which GetValues uses as defaults for keys that do not
// exist.
void Vehicle_Customizations::upgrade() {
    vehicle* v = current();
    if (!v) {
        return;
    }
    const platform::Vec3& step = v->Upgrade_Amount[static_cast<std::size_t>(v->Next_Upgrade_index)];
    // Steps are absolute and replace the old stats instead of adding to them: a step of (62.9, 40,
    // 55.5) stores 62, 40 and 55.
    PrefStore::setInt(keys::vehicleAcceleration(v->name), truncated(step.x));
    PrefStore::setInt(keys::vehicleBraking(v->name), truncated(step.y));
    PrefStore::setInt(keys::vehicleHandling(v->name), truncated(step.z));
    PrefStore::setInt(keys::vehicleCurrentLevel(v->name), v->Current_Level + 1);
}

void Vehicle_Customizations::onFrame() {
    // Sliders and rotation move only while the CarSelection page under the object tagged "UI" is
    // active.
    SceneObject* ui = SceneObject::findWithTag("UI");
    SceneObject* page = ui ? ui->findChild("CarSelection") : nullptr;
    if (!page || !page->activeInHierarchy()) {
        return;
    }
    vehicle* v = current();
    // The share of the remaining distance covered in this frame. The clamp keeps a long frame,
    // above a third of a second, from overshooting the target.
    float t = platform::clamp01(platform::Time::deltaTime() * 3.0f);
    if (v) {
        auto ease = [t](const platform::Ref<platform::Slider>& s, int stat) {
            if (platform::Slider* slider = s.get()) {
                float from = slider->value();
                // At 0.05 s per frame t is 0.15, so a slider at 20 heading for 60 goes to 26 and
                // then to 31.1, slowing as it gets closer.
                slider->setValue(from + (static_cast<float>(stat) - from) * t);
            }
        };
        ease(Accel, v->Acceleration);
        ease(Brake, v->Braking);
        ease(Handle, v->Handling);
    }
    const CarShowcase* shown = CarShowcase::current().get();
    SceneObject* car = shown ? shown->shownCar() : nullptr;
    platform::Quat own = transform().rotation();
    // y is an angle set outright, not added to the car's present rotation. It is kept between
    // presses, so the next turn continues from where the last one ended.
    auto turn = [&] {
        if (car) {
            car->transform().setRotation(
                platform::Quat::fromEuler({own.x, static_cast<float>(y), own.z}));
        }
    };
    if (_positive) {
        ++y;
        turn();
    }
    // Tested separately from _positive: with both buttons held, the two steps cancel and y ends
    // the frame unchanged.
    if (_negative) {
        --y;
        turn();
    }
}

// The four rotate handlers only set flags; onFrame does the turning for as long as a flag stays
// set, so each start needs its matching end.
void Vehicle_Customizations::PositiveRotateStart() {
    _positive = true;
}
void Vehicle_Customizations::PositiveRotateEnd() {
    _positive = false;
}
void Vehicle_Customizations::NegativeRotateStart() {
    _negative = true;
}
void Vehicle_Customizations::NegativeRotateEnd() {
    _negative = false;
}

} // namespace carpark

// Fills one vehicle record from a data object by passing each key to the field registered under
// that name. Fields the data does not mention keep the value they already have in out.
void platform::FieldTraits<carpark::Vehicle_Customizations::vehicle>::read(
    const Value& v, carpark::Vehicle_Customizations::vehicle& out, FieldContext& ctx) {
    using Record = carpark::Vehicle_Customizations::vehicle;
    if (!v.isObject()) {
        return ctx.error(std::string("expected a vehicle record, found ") + v.kindName());
    }
    // Relies on vehicle::describe having been registered; without the type description no key can
    // be matched.
    const TypeDesc* d = TypeRegistry::find(typeid(Record));
    if (!d) {
        return ctx.error("the vehicle record type is not registered");
    }
    for (const auto& [key, value] : v.asObject()) {
        const FieldDesc* f = d->findField(key);
        if (!f) {
            // An unknown key is reported and skipped, so the remaining fields are still read.
            ctx.error("vehicle." + key + ": no such field");
            continue;
        }
        f->read(&out, value, ctx);
    }
}
