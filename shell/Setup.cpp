// Start-up set-up: load the settings, choose the devices, run the dialog, save.
#include "shell/Config.h"

int32_t RunSetup(const char*, uint8_t*, uint8_t*, uint8_t*, int32_t, const char*) { return 1; }
int32_t SaveConfig() { return 0; }
int32_t SaveConfigAndClose() { return 0; }
