// The simulation's random stream lives in base, so the world's moving
// objects draw from the same sequence as the riders.
#pragma once

#include "base/SimRandom.h"
