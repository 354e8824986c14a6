// The movie archive: movies by name inside one archive file.
// For now only opening and closing exist; with no archive, movies are skipped.
#pragma once

#include <cstdint>

// 0 when the archive opened; nonzero otherwise (movies are then skipped).
int32_t OpenMovieArchive(const char* path);
// Closes the archive; nothing when none is open.
void CloseMovieArchive();
// Nonzero while an archive is open.
int32_t IsMovieArchiveOpen();
