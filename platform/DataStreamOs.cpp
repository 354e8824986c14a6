/*
 * Connects the data stream to the services' path resolver and message boxes, with a plain fallback
 * for each.
 */
#include "platform/DataStreamOs.h"
#include "os/Log.h"

#include <cstdlib>

#include "os/MessageBox.h"
#include "os/Paths.h"
#include "os/Services.h"

FILE* OpenStreamFile(const char* name, const char* mode) {
    const os::PathResolver* paths = os::GetServices().paths;
    if (paths) return paths->OpenFile(name, mode);
    return std::fopen(name, mode);
}

void ShowWinprintfBox(const char* text) {
    os::MessageBoxes* boxes = os::GetServices().messageBoxes;
    // Without a box the text is logged and the caller continues, as after OK.
    if (!boxes) {
        os::Log(os::LogLevel::Error, "Winprintf", "%s", text);
        return;
    }
    if (boxes->AskOkCancel("Winprintf", text) == os::MessageBoxAnswer::Cancel) std::exit(0);
}
