// The movie archive: movies by name, stored one after another in one file
// headed by a pack directory.
#pragma once

#include <cstdint>
#include <cstdio>

constexpr uint32_t kMovieNameSize = 256;  // NUL included

struct MovieEntry {
    char name[kMovieNameSize];
    uint32_t offset;
    uint32_t size;
};

// 0 when the archive opened; -1 otherwise (it is then closed, with no entries).
int32_t OpenMovieArchive(const char* path);
// Closes the archive and frees its directory; always 0.
int32_t CloseMovieArchive();
// Nonzero while an archive is open.
int32_t IsMovieArchiveOpen();
uint32_t MovieArchiveCount();
// The entry of that name (letter case does not count); none when absent.
const MovieEntry* FindMovieEntry(const char* name);
// The open archive's file, shared by the player; none when closed.
std::FILE* MovieArchiveFile();
// Nonzero when the entry's bytes lie inside the archive file.
int32_t MovieEntryFits(const MovieEntry& entry);
// The sound track a movie plays in a language: tutorials ("Tuto...", exact
// case) follow the language (Spanish 1, German 2, French 3), all else 0.
uint32_t MovieSoundTrack(const char* name, int32_t language);
