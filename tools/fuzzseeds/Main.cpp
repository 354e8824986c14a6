// Writes the fuzz targets' seed corpora: trelk_fuzzseeds <folder>.
#include <cstdio>

#include "tools/FuzzSeeds.h"
#include "tools/KitAuthSeeds.h"

// Gathers the seed sets of two builders, writes them under the one folder given and prints the
// totals. Exits with 2 on a wrong argument count, 1 when writing fails and 0 otherwise.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
        return 2;
    }
    auto sets = tools::BuildFuzzSeeds();
    sets.push_back(tools::KitAuthFuzzSeeds());
    if (!tools::WriteFuzzSeeds(argv[1], sets)) {
        std::fprintf(stderr, "cannot write the seeds under %s\n", argv[1]);
        return 1;
    }
    size_t count = 0;
    for (const auto& set : sets) count += set.seeds.size();
    std::printf("%zu seeds for %zu targets in %s\n", count, sets.size(), argv[1]);
    return 0;
}
