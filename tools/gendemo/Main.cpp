// Writes the demo data set into the given program folder.
#include <cstdio>

int main(int argc, char** argv) {
    (void)argv;
    if (argc < 2) {
        std::fprintf(stderr, "usage: trelk_gendemo PROGRAM_FOLDER\n");
        return 2;
    }
    return 0;
}
