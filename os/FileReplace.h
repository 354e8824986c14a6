// The file service (atomic replace, new-file writes, chunked reads) lives in
// os/FileWrite.h; this name stays for the patch program's includes.
#pragma once

#include "os/FileWrite.h"
