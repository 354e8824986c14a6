// Prints the sum the patch program tells game builds apart by, for
// -DTRELK_PATCH_OLD_SUM:   trelk_programsum <game program>
#include <cinttypes>
#include <cstdio>

#include "patch/SumFileWords.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <game program>\n", argv[0]);
        return 2;
    }
    uint32_t sum = 0;
    if (patch::SumFileWords(argv[1], &sum) != os::FileReadStatus::Ok) {
        std::fprintf(stderr, "%s: not a readable regular file of at most 1 GiB\n", argv[1]);
        return 1;
    }
    std::printf("0x%08" PRIX32 "\n", sum);
    return 0;
}
