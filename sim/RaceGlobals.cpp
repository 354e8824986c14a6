/*
 * Defines the two race globals, both zero until other code sets them.
 */
#include "sim/RaceGlobals.h"

int32_t RacePhase = 0;
int32_t ReplaySlowMotion = 0;
