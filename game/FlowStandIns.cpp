#include "game/FlowStandIns.h"

void UpdateHostDirectoryEntry() {}
