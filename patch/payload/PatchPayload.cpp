// The game program the build links in, whole, from the file the build names.
#include "patch/PatchResource.h"
#include "patch/PatchTexts.h"
#include "patch_payload_file.h"

// The two labels bracket the file's bytes. The zero byte comes after the end label and so is not
// counted in the size.
asm(".pushsection .rodata\n"
    ".balign 16\n"
    ".globl trelk_patch_payload_begin\n"
    "trelk_patch_payload_begin:\n"
    ".incbin \"" TRELK_PATCH_PAYLOAD_FILE "\"\n"
    ".globl trelk_patch_payload_end\n"
    "trelk_patch_payload_end:\n"
    ".byte 0\n"
    ".popsection\n");

extern "C" const uint8_t trelk_patch_payload_begin[];
extern "C" const uint8_t trelk_patch_payload_end[];

namespace patch {

// The size is the gap between the labels, taken as integers because they are declared as separate
// arrays. An empty file gives a non-null pointer with size 0.
const uint8_t* LoadPatchResource(int id, size_t* size) {
    if (id != PATCH_RESOURCE_PROGRAM) {
        *size = 0;
        return nullptr;
    }
    *size = reinterpret_cast<uintptr_t>(trelk_patch_payload_end) - reinterpret_cast<uintptr_t>(trelk_patch_payload_begin);
    return trelk_patch_payload_begin;
}

}  // namespace patch
