#pragma once
// Helpers shared by the object manager's files.

#include <cstdint>

#include "world/ObjectManager.h"

uint32_t SectorIndexOf(const SceneObject* object);

