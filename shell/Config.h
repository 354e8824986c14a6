// The start-up set-up that loads, checks and saves the settings record.
#pragma once

#include "base/ConfigRecord.h"

// Loads and checks the record, enumerates the display and sound devices, shows
// the set-up dialog when showDialog is nonzero, fills the three 16-byte GUIDs
// (any pointer may be null) and saves. Returns 0 when the store key cannot be
// opened or the dialog was cancelled, else the dialog's result (1 for OK) or 1
// when no dialog was shown. Ends the process (status 0) when no display device
// can be used.
int32_t RunSetup(const char* title, uint8_t* displayDriverGuid, uint8_t* displayDeviceGuid,
                 uint8_t* soundDeviceGuid, int32_t showDialog, const char* keyPath);
// Writes the record to the store; returns 0.
int32_t SaveConfig();
// Writes the record, frees the set-up device table and the display lists and
// closes the key; returns 0.
int32_t SaveConfigAndClose();
