/*
 * Keeps the coin panel in step with the stored balance and pays for watched adverts. On start the
 * wallet is created or overridden, the balance shown and a video requested; later calls can arrive
 * through the handlers named in describe. WatchVideoForCoins hands the advert manager a callback,
 * and videoEnded turns the outcome into a message and, for a completed video, coins. The display
 * reads the stored balance again each time, so a credit must come before UpdateCoins to be seen.
 */
#include "ads/reward_system.h"

#include "prefs/coins.h"
#include "prefs/preference_keys.h"

#include "platform/app.h"
#include "platform/engine.h"
#include "platform/pref_store.h"
#include "platform/scene.h"
#include "platform/tween.h"

#include <functional>

namespace carpark {

namespace keys = preference_keys;
using platform::PrefStore;

namespace {

// Depth-first search, the object itself before its children. An inactive object ends the search of
// its whole branch, while a disabled component rules out only itself: an active child may still
// supply the result.
RewardSystem* firstIn(const platform::SceneObject& o) {
    if (!o.activeInHierarchy()) {
        return nullptr;
    }
    if (auto* r = o.getComponent<RewardSystem>(); r && r->enabled()) {
        return r;
    }
    for (const auto& child : o.children()) {
        if (RewardSystem* r = firstIn(*child)) {
            return r;
        }
    }
    return nullptr;
}

} // namespace

// Run by the content check through describe. The text lookup is the one showResult uses, so a
// Result that passes has a text to write the message into.
static void check(const RewardSystem& r, platform::CheckReport& report) {
    if (!r.CoinsValue) {
        report.problem(r.object(), "RewardSystem.CoinsValue is empty");
    }
    if (!r.Result || !r.Result->getComponentInChildren<platform::Text>(true)) {
        report.problem(r.object(), "RewardSystem.Result is empty or holds no text");
    }
    if (!r.NotEnoughCoins) {
        report.problem(r.object(), "RewardSystem.NotEnoughCoins is empty");
    }
}

void RewardSystem::describe(platform::TypeBuilder<RewardSystem>& t) {
    t.field("Result", &RewardSystem::Result)
        .field("CoinsValue", &RewardSystem::CoinsValue)
        .field("NotEnoughCoins", &RewardSystem::NotEnoughCoins)
        .field("RewardedAdUnit", &RewardSystem::RewardedAdUnit)
        .field("OverrideCoins", &RewardSystem::OverrideCoins)
        .field("Overridevalue", &RewardSystem::Overridevalue)
        .handler("UpdateCoins", &RewardSystem::UpdateCoins)
        .handler("AddCoins", &RewardSystem::AddCoins)
        .handler("VideoCoins", &RewardSystem::VideoCoins)
        .handler("Successful", &RewardSystem::Successful)
        .handler("Failed", &RewardSystem::Failed)
        .handler("Skip", &RewardSystem::Skip)
        .handler("NoInternet", &RewardSystem::NoInternet)
        .handler("NotAvailable", &RewardSystem::NotAvailable)
        .handler("NotEnoughCoinsCallBack", &RewardSystem::NotEnoughCoinsCallBack)
        .handler("ShowTutorial", &RewardSystem::showTutorialArg)
        .handler("WatchVideoForCoins", &RewardSystem::WatchVideoForCoins)
        .check(&check);
}

// Searches the roots in order on each call and keeps nothing between calls. Null means no engine,
// or no active object with an enabled component.
RewardSystem* RewardSystem::find() {
    if (!platform::Engine::exists()) {
        return nullptr;
    }
    for (const auto& root : platform::Scenes::active().roots()) {
        if (RewardSystem* r = firstIn(*root)) {
            return r;
        }
    }
    return nullptr;
}

void RewardSystem::onStart() {
    // Only a missing key gets the 100 starting coins; a stored 0 stays 0. The override comes
    // after, so with Overridevalue 500 both a new and a returning player start with 500.
    if (!PrefStore::hasKey(keys::Coins)) {
        kCareerCoins.set(kStartingCoins);
    }
    if (OverrideCoins) {
        kCareerCoins.set(Overridevalue);
    }
    reveal(PrefStore::getInt(keys::Coins, 0), PrefStore::getInt(keys::Coins, 0));
    // Fetch a video early, so the first offer has one ready.
    if (!RewardedAdUnit.empty()) {
        AdsManager::Instance().PrepareRewardedVideo(RewardedAdUnit);
    }
}

void RewardSystem::UpdateCoins() {
    // The two reads default differently where the wallet was never created; both show the
    // same balance once it exists.
    reveal(PrefStore::getInt(keys::Coins, 50), PrefStore::getInt(keys::Coins, 0));
}

void RewardSystem::reveal(int shown, int target) {
    platform::Text* t = CoinsValue.get();
    if (!t) {
        return;
    }
    t->text = std::to_string(shown);
    // A new reveal replaces the running one, so the balance never shows a stale figure.
    platform::TextTween::scrambleReveal(*t, std::to_string(target), kRevealSeconds, true);
}

void RewardSystem::AddCoins(int amount) {
    kCareerCoins.credit(amount);
    UpdateCoins();
}

void RewardSystem::VideoCoins() {
    Successful();
    AddCoins(kVideoCoins);
}

void RewardSystem::showResult(const char* message) {
    platform::SceneObject* panel = Result.get();
    if (!panel) {
        return;
    }
    // The panel is shown even when it holds no text; only the message is lost then.
    panel->setActive(true);
    if (auto* t = panel->getComponentInChildren<platform::Text>(true)) {
        t->text = message;
    }
}

void RewardSystem::Successful() {
    showResult(kSuccessful);
}
void RewardSystem::Failed() {
    showResult(kFailed);
}
void RewardSystem::Skip() {
    showResult(kSkip);
}
void RewardSystem::NoInternet() {
    showResult(kNoInternet);
}
void RewardSystem::NotAvailable() {
    showResult(kNotAvailable);
}

void RewardSystem::NotEnoughCoinsCallBack() {
    setActive(NotEnoughCoins, true);
}

void RewardSystem::ShowTutorial(bool value) {
    if (value) {
        PrefStore::deleteKey(keys::Tutorial);
    }
}

void RewardSystem::showTutorialArg(int value) {
    ShowTutorial(value != 0);
}

void RewardSystem::WatchVideoForCoins() {
    AdsManager& ads = AdsManager::Instance();
    // Asked before the connection, so a press during a running offer does not replace the panel's
    // message with the no-connection one.
    if (ads.rewardedOfferRunning()) {
        return;
    }
    if (platform::App::reachability() == platform::Reachability::NotReachable) {
        NoInternet();
        return;
    }
    // The callback may run after this panel is gone. It keeps a handle, not a plain this, and
    // videoEnded is static so that it can run with a null panel.
    platform::Ref<RewardSystem> self(this);
    ads.ShowRewardedVideoFor([self](RewardedOutcome outcome) { videoEnded(self.get(), outcome); });
}

void RewardSystem::videoEnded(RewardSystem* panel, RewardedOutcome outcome) {
    switch (outcome) {
    case RewardedOutcome::Completed: {
        // A balance of 250 becomes 350 here before anything is shown. The panel is tested only
        // afterwards, so its absence skips the messages, not the credit or the commit.
        kCareerCoins.credit(kVideoCoins);
        // Shown as earned only once saved, like a purchase; a failed save is undone and the
        // save notice says why, and the balance shows what is kept.
        const bool saved = platform::PrefStore::commit();
        if (panel) {
            if (saved) {
                panel->Successful();
            }
            panel->UpdateCoins();
        }
        break;
    }
    case RewardedOutcome::Skipped:
        if (panel) {
            panel->Skip();
        }
        break;
    case RewardedOutcome::Failed:
        if (panel) {
            panel->Failed();
        }
        break;
    case RewardedOutcome::NotAvailable:
        if (panel) {
            panel->NotAvailable();
        }
        break;
    }
}

} // namespace carpark
