// Bringing the program image into memory before the game starts. The system
// pages the image in on demand and a game this size is resident within its
// first frames, so nothing is touched and no protection is changed.
#pragma once

#include <cstdint>

int32_t PageInImage();
