// A language's text file of the fuzzer's bytes, stored in a packed data file
// (as is, or compressed when the input's first byte says so), loaded through
// the load cache and every text looked up.
#include <cstdint>
#include <vector>

#include "fuzz/FuzzSupport.h"
#include "platform/LoadCache.h"
#include "platform/LanguageText.h"
#include "tools/PackWriter.h"

using namespace fuzz;

namespace {
const char* const kFiles[4] = {"LOCALIZE\\ENGLISH.TXT", "LOCALIZE\\SPANISH.TXT", "LOCALIZE\\FRANCAIS.TXT",
                               "LOCALIZE\\DEUTCH.TXT"};
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const int32_t language = data[0] & 3;
    const bool packed = (data[0] & 4) != 0;
    tools::PackMember member;
    member.name = kFiles[language];
    member.data.assign(data + 1, data + size);
    member.packed = packed;
    const std::vector<uint8_t> archive = tools::WritePackArchive({member});
    const std::string& path = ScratchPath("text");
    if (!WriteScratchFile(path, archive)) return 0;
    if (MakeLoadCache(path.c_str()) != 1) return 0;

    if (LoadLanguageText(language) == 0) {
        // Ids from before the first to well past the last line.
        volatile size_t total = 0;
        for (int32_t id = -2; id < 2200; ++id) {
            const char* text = GetText(id);
            if (!text) __builtin_trap();  // never null, at worst empty
            for (const char* c = text; *c; ++c) total = total + 1;
        }
        (void)total;
    }
    FreeLanguageText();
    FreeLoadCache();
    return 0;
}
