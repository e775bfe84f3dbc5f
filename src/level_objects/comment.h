#pragma once
#include "platform/component.h"
#include "platform/reflection.h"

namespace carpark {

/// A marker for content authors; it has no fields and does nothing.
class Comment : public platform::Component {
  public:
    static void describe(platform::TypeBuilder<Comment>&) {}
};

} // namespace carpark
