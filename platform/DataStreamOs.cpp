#include "platform/DataStreamOs.h"

FILE* OpenStreamFile(const char* name, const char* mode) { return std::fopen(name, mode); }

void ShowWinprintfBox(const char* text) { std::fprintf(stderr, "Winprintf: %s\n", text); }
