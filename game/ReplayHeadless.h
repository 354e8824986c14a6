// A stream played without a race: the buffer's stream from its start onto a
// body, step by step, as the replay racer plays it (its own random stream,
// the recorder's call before each physics step). For tools and tests.
#pragma once

#include <cstdint>
#include <functional>

struct BikeBody;

void PlayReplayHeadless(BikeBody* body, int32_t steps, const std::function<void(int32_t step, const BikeBody&)>& each);
