// The command line: tokens, options and the start-up world.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Cuts the next token off the line at *cursor into out (outSize bytes, NUL
// included). A token in double quotes keeps its blanks and loses the quotes;
// blanks and tabs before and after it are skipped. Returns false, with out
// empty, when no token is left or the token does not fit (it is skipped).
bool NextCommandToken(const char** cursor, char* out, size_t outSize);

struct CommandLineOptions {
    std::string programPath;
    std::string tracksFolder;   // empty: not given
    std::string startupWorld;   // empty: none
    int32_t windowed = 0;
    int32_t noConfig = 0;
    int32_t tooLong = 0;        // a token longer than a path buffer was skipped
};

// Reads the whole line: the program path first, then the options.
CommandLineOptions ParseCommandLine(const char* line);

// Builds a command line from argv, quoting arguments that hold blanks or
// tabs; double quotes inside an argument cannot be expressed and are dropped.
std::string JoinCommandLine(int argc, const char* const* argv);
