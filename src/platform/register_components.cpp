#include "platform/reflection.h"

namespace platform {

void registerPlatformComponents() {
}

} // namespace platform
