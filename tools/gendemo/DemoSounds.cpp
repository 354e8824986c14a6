/*
 * Hands each built race sound to the data file, flagging indices 0, 3, 6 onward.
 */
#include "tools/gendemo/DemoSounds.h"

#include "tools/RaceSounds.h"

namespace tools {

void AddDemoRaceSounds(DemoDataFile& data) {
    const std::vector<RaceSoundFile>& files = BuildRaceSounds();
    for (size_t i = 0; i < files.size(); ++i) data.Add(files[i].name, files[i].wav, i % 3 == 0);
}

}  // namespace tools
