#pragma once
#include "platform/component.h"
#include "platform/reflection.h"

namespace carpark {

/// A message trigger: shows a message panel, or swaps the first for the second.
class MessagesShow : public platform::Component {
  public:
    static void describe(platform::TypeBuilder<MessagesShow>& t);
    platform::Ref<platform::SceneObject> messages;
    platform::Ref<platform::SceneObject> messages1;
    /// 1: show messages; 2: hide messages and show messages1; anything else: nothing.
    int messageNo = 0;
    void onTriggerEnter(platform::Collider& other) override;
};

} // namespace carpark
