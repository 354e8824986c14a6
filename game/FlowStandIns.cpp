#include "game/FlowStandIns.h"
