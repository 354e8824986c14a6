// Writes the demo data set into the given program folder. Each asset kind has
// one generator function that adds what it makes; the data file is written last.
#include <cstdio>
#include <string>

#include "tools/gendemo/DemoBike.h"
#include "tools/gendemo/DemoDataFile.h"
#include "tools/gendemo/DemoEffectArt.h"
#include "tools/gendemo/DemoLoadingArt.h"
#include "tools/gendemo/DemoMenuArt.h"
#include "tools/gendemo/DemoOverlays.h"
#include "tools/gendemo/DemoMedia.h"
#include "tools/gendemo/DemoMeshes.h"
#include "tools/gendemo/DemoProfiles.h"
#include "tools/gendemo/DemoRider.h"
#include "tools/gendemo/DemoSkins.h"
#include "tools/gendemo/DemoSounds.h"
#include "tools/gendemo/DemoTrack.h"
#include "tools/gendemo/DemoScene.h"

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: trelk_gendemo PROGRAM_FOLDER\n");
        return 2;
    }
    const std::string programFolder = argv[1];

    tools::DemoDataFile dataFile;
    tools::AddLanguageTexts(dataFile);
    if (!tools::WriteDemoTracks(programFolder, dataFile)) return 1;
    tools::AddDemoScenePictures(dataFile);
    tools::AddDemoMeshes(dataFile);
    tools::AddDemoSkins(dataFile);
    tools::AddDemoBike(dataFile);
    tools::AddDemoRider(dataFile);
    tools::AddDemoMenuArt(dataFile);
    tools::AddDemoEffectArt(dataFile);
    tools::AddDemoRaceSounds(dataFile);
    tools::AddDemoOverlays(dataFile);
    tools::AddDemoLoadingArt(dataFile);
    if (!tools::WriteDemoSkinFolders(programFolder)) return 1;
    if (!tools::WriteDemoProfiles(programFolder)) return 1;
    // What the game disc holds goes to the program folder's disc folder.
    const std::string disc = programFolder + "/" + tools::kDemoDiscFolder;
    if (!tools::WriteDemoMovies(disc) || !tools::WriteDemoMusic(disc)) return 1;

    if (!tools::WriteDemoDataFile(programFolder, dataFile)) {
        std::fprintf(stderr, "trelk_gendemo: cannot write %s in %s\n", tools::kDemoDataFileName, programFolder.c_str());
        return 1;
    }
    return 0;
}
