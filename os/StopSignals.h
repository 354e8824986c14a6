// SIGINT and SIGTERM as a request to stop: the handler only raises a flag, so
// the program ends through its normal exit (and its exit handlers run).
#pragma once

namespace os {

void InstallStopSignals();
bool StopRequested();
// For tests.
void ClearStopRequest();
void RequestStop();

}  // namespace os
