#pragma once
// The content check of the difficulty flow's level controller: what it looks up in its scene
// and the layout of every level it may switch on, reported without running it.
#include "platform/reflection.h"

namespace carpark {

class GameplayNew;

void checkGameplayNew(const GameplayNew& g, platform::CheckReport& report);

} // namespace carpark
