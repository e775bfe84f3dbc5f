#pragma once
// The four level signals: process-wide values that level objects raise and the difficulty
// flow's controller polls each physics step. They survive scene loads and start as 0 / false.
//   Checkpoint::count   gates passed in the current level
//   CollectCoin::count  coin units collected in the current level, 50 per coin
//   Parking::count      the car has entered an open bay
//   FailGame::count     the car has hit an obstacle tagged "Enemy"
#include "level_objects/checkpoint.h"
#include "level_objects/collect_coin.h"
#include "level_objects/fail_game.h"
#include "level_objects/parking.h"
