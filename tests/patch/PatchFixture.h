// A game installed in a temporary folder, its store, a disc drive and the
// patch's payload, for the patch program's tests.
#pragma once

#include <sys/stat.h>

#include <fstream>
#include <string>
#include <vector>

#include "os/FileReplace.h"
#include "os/OpticalMedia.h"
#include "os/PathsTempFolder.h"
#include "os/Registry.h"
#include "patch/PatchModel.h"
#include "patch/PatchTexts.h"
#include "patch/SumFileWords.h"

namespace patchtest {

// Makes repeatable bytes that differ by seed. Byte 0 is the seed itself; with seed 7, byte 1 is
// 131 ^ 0 ^ 7 = 132. The shifted index keeps the pattern from repeating every 256 bytes.
inline std::vector<uint8_t> Program(size_t size, uint8_t seed) {
    std::vector<uint8_t> b(size);
    for (size_t i = 0; i < size; i++) b[i] = static_cast<uint8_t>((i * 131) ^ (i >> 7) ^ seed);
    return b;
}

inline std::vector<uint8_t> ReadBytes(const std::string& path) {
    // A file that cannot be opened gives an empty vector, not an error.
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

inline void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

struct PatchFixture {
    // Members are initialised in this order, and the paths below are built from tmp and from each
    // other, so it must stay first.
    os::TempFolder tmp;
    os::FileRegistry registry{tmp.Path() + "store"};
    std::string folder = tmp.Path() + "Trelk 2000";
    std::string program = folder + "/Trelk2000";
    std::string disc = tmp.Path() + "cdrom";
    std::vector<uint8_t> oldProgram = Program(50001, 7);
    std::vector<uint8_t> payload = Program(70003, 99);
    os::FolderListMedia media;

    PatchFixture() {
        tmp.MakeFolder("Trelk 2000");
        tmp.MakeFolder("cdrom");
        tmp.MakeFolder("empty drive");
        // The folder has to exist by now, as opening a file for writing does not create one.
        WriteBytes(program, oldProgram);
        chmod(program.c_str(), 0755);
        registry.WriteValue(patch::PATCH_GAME_KEY, patch::PATCH_PATH_VALUE, os::RegistryValue::String(folder));
        // The empty drive comes first, so a search must go on past it to find the disc.
        media.roots = {tmp.Path() + "empty drive", disc};
    }
    // Until this is called the disc folder is empty. The size is the caller's choice; the content
    // is filler.
    void InsertDisc(size_t cabSize) const { WriteBytes(disc + "/_NET.cab", std::vector<uint8_t>(cabSize, 1)); }
    uint32_t OldSum() const { return patch::SumWords(oldProgram); }

    // A model as the program starts it, with the fixture's sums.
    patch::PatchModel Start(std::optional<uint32_t> oldSum) {
        // Payload and sum are set before the model starts. The caller passes the sum, so a test
        // can give a wrong one or none.
        patch::PatchModel m;
        patch::SetPatchPayload(m, payload);
        m.oldSum = oldSum;
        patch::StartPatchModel(m, registry);
        return m;
    }
};

}  // namespace patchtest
