// The program's internet directory, on the services' clock and the settings
// store, with the hosted game's facts from the settings, the transport and the
// game flow; stopped before the kit is shut down.
#pragma once

void StartProgramDirectory();
void StopProgramDirectory();
