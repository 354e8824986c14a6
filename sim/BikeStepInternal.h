// Stages shared between the step's files.
#pragma once

struct BikeBody;

// The award or refresh of the stunt display from the air-rotation state.
void ScoreAirRotation(BikeBody* body);
