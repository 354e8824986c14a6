// Stand-ins for what the world needs from modules that do not exist yet.
#include "world/WorldList.h"

// Set by the game flow while an event is raced.
WorldListEntry* CurrentEvent = nullptr;
