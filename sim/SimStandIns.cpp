/*
 * Defines the shared simulation settings, whose event mode starts at 0.
 */
#include "sim/SimStandIns.h"

#include <cstring>

#include "sim/BikeBody.h"

SimGameSettings SimSettings;



