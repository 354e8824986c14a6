/*
 * Fills in the game's starting profiles: WriteDemoProfiles finds the profiles folder, then takes
 * each row of its small table, skips it if such a file exists in any letter case, and otherwise
 * writes default fields with the row's skins and points put over them.
 */
#include "tools/gendemo/DemoProfiles.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>

#include "tools/ByteWriter.h"
#include "tools/ProfileWriter.h"

namespace tools {

namespace {

namespace fs = std::filesystem;

std::string Lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

// The entry of that name in any letter case, or the name itself.
fs::path FindAnyCase(const fs::path& folder, const std::string& name) {
    // With the error code, a folder that can't be opened gives an empty range instead of an
    // exception, so the plain joined path is returned.
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(folder, ec))
        if (Lower(e.path().filename().string()) == Lower(name)) return e.path();
    return folder / name;
}

}  // namespace

bool WriteDemoProfiles(const std::string& programFolder) {
    const fs::path folder = FindAnyCase(programFolder, "Profiles");
    struct Demo {
        const char* name;
        uint32_t riderSkin, bikeSkin;
        float pickupPoints, bikePoints;
    } demos[] = {
        {"Rookie", 0, 0, 0.0f, 100.0f},
        {"Veteran", 1, 1, 42.0f, 220.0f},
    };
    for (const Demo& d : demos) {
        const std::string file = std::string(d.name) + ".prf";
        // A match such as "ROOKIE.PRF" also counts as present; skipping it is not a failure.
        if (fs::exists(FindAnyCase(folder, file))) continue;
        ProfileFields f = DefaultProfileFields(d.name, d.riderSkin, d.bikeSkin);
        f.values[20] = d.pickupPoints;
        f.values[33] = d.bikePoints;
        if (!WriteFileBytes((folder / file).string(), WriteProfileBytes(f))) {
            std::fprintf(stderr, "trelk_gendemo: cannot write %s\n", (folder / file).c_str());
            return false;
        }
    }
    return true;
}

}  // namespace tools
