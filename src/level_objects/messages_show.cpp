/*
 * Shows or swaps message panels when the player's car enters the trigger, with messageNo choosing
 * which. No state is kept, so each entry repeats the same action, and nothing here hides messages1
 * again. The scene check registered in describe reports setups in which a panel could not appear.
 */
#include "level_objects/messages_show.h"

#include "level_objects/player_car.h"

#include <string>

namespace carpark {

// Message 1 shows messages (required); message 2 swaps it for messages1.
static void check(const MessagesShow& trigger, platform::CheckReport& report) {
    const platform::SceneObject& self = trigger.object();
    // The default 0 is reported too, so a trigger must have its number set.
    if (trigger.messageNo != 1 && trigger.messageNo != 2) {
        report.problem(self, "MessagesShow.messageNo is " + std::to_string(trigger.messageNo) +
                                 ": only 1 and 2 show a message");
    }
    // Without messages1, number 2 would only hide the first panel.
    if (trigger.messageNo == 2 && !trigger.messages1) {
        report.problem(self, "MessagesShow.messages1 is empty");
    }
    const auto* volume = self.getComponent<platform::Collider>();
    if (!volume || !volume->isTrigger) {
        report.problem(self, "MessagesShow has no trigger collider: the message never shows");
    }
}

void MessagesShow::describe(platform::TypeBuilder<MessagesShow>& t) {
    // Only messages is required, because number 1 never uses messages1.
    t.required("messages", &MessagesShow::messages)
        .field("messages1", &MessagesShow::messages1)
        .field("messageNo", &MessagesShow::messageNo)
        .check(&check);
}

void MessagesShow::onTriggerEnter(platform::Collider& other) {
    if (!isPlayerCar(other)) {
        return;
    }
    if (messageNo == 1) {
        if (messages) {
            messages->setActive(true);
        }
    } else if (messageNo == 2) {
        if (messages) {
            messages->setActive(false);
        }
        if (messages1) {
            messages1->setActive(true);
        }
    }
}

} // namespace carpark
