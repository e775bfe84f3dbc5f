#pragma once
// The steps every career purchase shares: its dialogs' message texts (on each dialog's child 0)
// and the result dialog's answer to whether the wallet covers the price.
#include "ads/reward_system.h"
#include "prefs/coins.h"

#include "platform/handle.h"
#include "platform/pref_store.h"
#include "platform/scene_object.h"
#include "platform/ui.h"

#include <string>

namespace carpark {

inline constexpr const char* kNotEnoughCoins = "Failed !! Not Enough Coins.";

/// Sets the message text a dialog carries on its child 0.
inline void setDialogMessage(const platform::Ref<platform::SceneObject>& dialog, std::string text) {
    platform::SceneObject* d = dialog.get();
    platform::SceneObject* c = d ? d->child(0) : nullptr;
    if (auto* t = c ? c->getComponentInChildren<platform::Text>(true) : nullptr) {
        t->text = std::move(text);
    }
}

/// Opens the result dialog for a purchase of price: short of coins it says so and shows its
/// "Free" offer and the answer is false; otherwise the offer is hidden and the answer true.
/// Nothing is charged here.
inline bool openPurchaseResult(const platform::Ref<platform::SceneObject>& result,
                               const Wallet& wallet, long long price) {
    platform::setActive(result, true);
    bool covered = wallet.canAfford(price);
    platform::SceneObject* free = result ? result->findChild("Free") : nullptr;
    if (free) {
        free->setActive(!covered);
    }
    if (!covered) {
        setDialogMessage(result, kNotEnoughCoins);
    }
    return covered;
}

/// Charges a covered price and saves it with what was bought, then refreshes the scene's coin
/// panel. A save that fails undoes both and puts its cause on the screen; the result dialog then
/// closes unanswered, so nothing is shown as bought that was not kept. True once saved.
inline bool chargeAndSave(const Wallet& wallet, long long price,
                          const platform::Ref<platform::SceneObject>& result) {
    wallet.spend(price);
    const bool saved = platform::PrefStore::commit();
    if (!saved) {
        platform::setActive(result, false);
    }
    if (RewardSystem* r = RewardSystem::find()) {
        r->UpdateCoins();
    }
    return saved;
}

} // namespace carpark
