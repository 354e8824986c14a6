#include "platform/MovieArchive.h"

#include "os/Paths.h"
#include "os/Services.h"

#include <cstdio>

namespace {
std::FILE* movieArchive = nullptr;
}

int32_t OpenMovieArchive(const char* path) {
    CloseMovieArchive();
    os::PathResolver* paths = os::GetServices().paths;
    if (!path || !paths) return -1;
    movieArchive = paths->OpenFile(path, "rb");
    return movieArchive ? 0 : -1;
}

void CloseMovieArchive() {
    if (movieArchive) std::fclose(movieArchive);
    movieArchive = nullptr;
}

int32_t IsMovieArchiveOpen() { return movieArchive != nullptr; }
