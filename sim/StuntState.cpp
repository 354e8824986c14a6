/*
 * Holds the stunt code's shared record and restores its defaults.
 */
#include "sim/StuntState.h"

StuntProcessState StuntGlobals;

void ResetStuntState() { StuntGlobals = StuntProcessState{}; }
