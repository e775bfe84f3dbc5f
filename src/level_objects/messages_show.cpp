#include "level_objects/messages_show.h"

#include "level_objects/player_car.h"

namespace carpark {

void MessagesShow::describe(platform::TypeBuilder<MessagesShow>& t) {
    t.field("messages", &MessagesShow::messages)
        .field("messages1", &MessagesShow::messages1)
        .field("messageNo", &MessagesShow::messageNo);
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
