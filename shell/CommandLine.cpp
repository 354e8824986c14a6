/*
 * Splits a command line into tokens and turns them into options. ParseCommandLine calls
 * NextCommandToken until the cursor reaches the end: the first token is the program path, the
 * known switches set their fields, and anything else names the start-up world, a later one
 * replacing an earlier. JoinCommandLine goes the other way and builds such a line from argv.
 */
#include "shell/CommandLine.h"

#include "base/AppState.h"

#include <cstring>

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

bool SameIgnoringCase(const char* a, const char* b) {
    for (; *a && *b; ++a, ++b) {
        char x = *a, y = *b;
        if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 'a' + 'A');
        if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 'a' + 'A');
        if (x != y) return false;
    }
    // Equal only if both strings end together, so "/WIN" does not match "/WINDOW".
    return *a == *b;
}

}  // namespace

bool NextCommandToken(const char** cursor, char* out, size_t outSize) {
    if (outSize == 0) return false;
    out[0] = '\0';
    const char* p = *cursor;
    while (IsBlank(*p)) ++p;
    if (*p == '\0') {
        *cursor = p;
        return false;
    }
    const char* start;
    const char* end;
    // A quote counts only at the start of a token, and one left open runs to the end of the line.
    if (*p == '"') {
        start = ++p;
        while (*p && *p != '"') ++p;
        end = p;
        if (*p == '"') ++p;
    } else {
        start = p;
        while (*p && !IsBlank(*p)) ++p;
        end = p;
    }
    while (IsBlank(*p)) ++p;
    *cursor = p;
    // The cursor has already moved past the token, so one that does not fit is skipped; n may be
    // at most outSize - 1 to leave room for the NUL.
    const size_t n = static_cast<size_t>(end - start);
    if (n >= outSize) return false;
    std::memcpy(out, start, n);
    out[n] = '\0';
    return true;
}

CommandLineOptions ParseCommandLine(const char* line) {
    CommandLineOptions o;
    if (!line) return o;
    char token[SHELL_PATH_SIZE];
    const char* cursor = line;
    bool first = true;
    while (*cursor) {
        const char* before = cursor;
        const bool ok = NextCommandToken(&cursor, token, sizeof token);
        if (cursor == before) break;
        if (!ok) {
            // Too long for any path: skipped, and an option waiting for it gets nothing.
            if (*before != '\0') o.tooLong = 1;
            first = false;
            continue;
        }
        if (first) {
            o.programPath = token;
            first = false;
        } else if (SameIgnoringCase(token, "/TRACKFOLDER")) {
            // A false return with the cursor unmoved means the line ended after the switch; if the
            // cursor moved, a token was there but too long.
            const char* at = cursor;
            if (NextCommandToken(&cursor, token, sizeof token)) {
                o.tracksFolder = token;
                if (!o.tracksFolder.empty() && o.tracksFolder.back() != '\\' && o.tracksFolder.back() != '/')
                    o.tracksFolder += '\\';
            } else if (cursor != at) {
                o.tooLong = 1;
            }
        } else if (SameIgnoringCase(token, "/WINDOW")) {
            o.windowed = 1;
        } else if (SameIgnoringCase(token, "/NOCONFIG")) {
            o.noConfig = 1;
        } else {
            o.startupWorld = token;
        }
    }
    return o;
}

std::string JoinCommandLine(int argc, const char* const* argv) {
    std::string line;
    for (int i = 0; i < argc; ++i) {
        std::string arg;
        for (const char* p = argv[i]; p && *p; ++p)
            if (*p != '"') arg += *p;
        // A null or empty argument becomes "", so the arguments after it keep their places.
        const bool quote = arg.empty() || arg.find_first_of(" \t") != std::string::npos;
        if (i > 0) line += ' ';
        if (quote) line += '"';
        line += arg;
        if (quote) line += '"';
    }
    return line;
}
