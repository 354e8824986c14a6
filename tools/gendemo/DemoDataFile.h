// The program folder's packed data file of the demo data set. Each asset
// kind's generator adds its members; the driver writes the file once.
#pragma once

#include <string>
#include <vector>

#include "tools/PackWriter.h"

namespace tools {

struct DemoDataFile {
    std::vector<PackMember> members;
    void Add(const std::string& name, std::vector<uint8_t> data, bool packed) {
        members.push_back({name, std::move(data), packed});
    }
};

// The file's name in the program folder.
inline constexpr const char* kDemoDataFileName = "Trelk2000.dat";

// Writes the data file into the program folder and reads every member back
// through the game's own load cache. False on any failure.
bool WriteDemoDataFile(const std::string& programFolder, const DemoDataFile& data);

// "LOCALIZE\..." text files of the four languages.
void AddLanguageTexts(DemoDataFile& data);
// The text of one language file (0 English, 1 Spanish, 2 French, 3 German), in
// Windows-1252 with CR line ends.
std::vector<uint8_t> DemoLanguageFile(int language);

}  // namespace tools
