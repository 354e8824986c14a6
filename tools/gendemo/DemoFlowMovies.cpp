/*
 * Builds the small movies of the game flow as AVI data, though their archive names end in .bik.
 * Each builder fills an AviMovie with a size, a frame rate, a draw callback that paints a whole
 * frame and one or more tone tracks, then hands it to WriteAvi. DemoFlowMovies joins the builders
 * to the name tables and returns the list that WriteDemoMovies puts in the movie archive. A name's
 * position in its table decides what its card shows, so reordering a table changes the pictures.
 */
#include "tools/gendemo/DemoFlowMovies.h"

#include <string>

#include "tools/AviWriter.h"
#include "tools/gendemo/DemoMenuArt.h"

namespace tools {

// The size comes from the header. One name too many does not compile, but one too few leaves a
// null pointer, which DemoFlowMovies would turn into a std::string; change the count and the table
// together.
const char* const kDemoRewardMovies[kDemoRewardMovieCount] = {
    "Rewards\\deliriouslyhappy.bik", "Rewards\\dropbike.bik",          "Rewards\\funkychicken.bik",
    "Rewards\\handinokshape.bik",    "Rewards\\madflamengo.bik",       "Rewards\\shakehandsosomanner.bik",
    "Rewards\\shrugopenhands.bik",   "Rewards\\wooarmsup.bik",         "Rewards\\wooyeah.bik",
    "Rewards\\wooyeah2.bik",         "Rewards\\yeahbigthumbsup.bik",   "Rewards\\yeahclenchedfists.bik",
    "Rewards\\yeahthumbsup.bik",
};

const char* const kDemoGameOverMovies[kDemoGameOverMovieCount] = {
    "GameOver\\bikeflat.bik",       "GameOver\\cancanrearwheelie.bik", "GameOver\\candybar.bik",
    "GameOver\\candybar05.bik",     "GameOver\\CANDYBAR1HAND.bik",     "GameOver\\candybar03.bik",
    "GameOver\\candybar02.bik",     "GameOver\\doublecancan.bik",      "GameOver\\jump01.bik",
    "GameOver\\jump03.bik",         "GameOver\\jump04.bik",            "GameOver\\nothing01.bik",
    "GameOver\\nothing02.bik",      "GameOver\\nothing03.bik",         "GameOver\\rearwheelie03.bik",
    "GameOver\\rearwheelie01.bik",  "GameOver\\rearwheelie02.bik",     "GameOver\\reversethumbsup.bik",
    "GameOver\\saran02.bik",        "GameOver\\saranwrap.bik",         "GameOver\\superman02.bik",
    "GameOver\\superman04.bik",     "GameOver\\superman06.bik",        "GameOver\\superman07.bik",
    "GameOver\\superman08.bik",     "GameOver\\superman09.bik",        "GameOver\\superman01.bik",
    "GameOver\\supersuperman.bik",  "GameOver\\supermanfliplegs.bik",  "GameOver\\thruster01.bik",
    "GameOver\\THRUSTER02.bik",     "GameOver\\thruster03.bik",        "GameOver\\trick02.bik",
    "GameOver\\trick03.bik",        "GameOver\\trick04.bik",           "GameOver\\trick06.bik",
    "GameOver\\turnbike90.bik",     "GameOver\\wheelcancan.bik",       "GameOver\\wheeliecancan.bik",
    "GameOver\\windsurf.bik",
};

// MFLEX_2ND stands at index 7, so its card carries 8 marks, one full row.
const char* const kDemoPodiumMovies[kDemoPodiumMovieCount] = {
    "Podium\\BOW_1ST_SOND.bik",   "Podium\\BOW_2ND_SOND.bik",   "Podium\\BOW_3RD_SOND.bik",
    "Podium\\CUP_1ST_SOND.bik",   "Podium\\CUP_2ND_SOND.bik",   "Podium\\CUP_3RD_SOND.bik",
    "Podium\\MFLEX_1ST_SOND.bik", "Podium\\MFLEX_2ND_SOND.bik", "Podium\\MFLEX_3RD_SOND.bik",
    "Podium\\PNCH_1ST_SOND.bik",  "Podium\\PNCH_2ND_SOND.bik",  "Podium\\PNCH_3RD_SOND.bik",
};

const char* const kDemoLessonMovies[kDemoLessonCount] = {
    "Tutorial\\basiccntrl.bik", "Tutorial\\bkclass.bik", "Tutorial\\skill_lvl.bik", "Tutorial\\cntrlbk.bik",
    "Tutorial\\perfstnt.bik",   "Tutorial\\wchstunt.bik", "Tutorial\\scoring.bik",  "Tutorial\\custom.bik",
    "Tutorial\\camera.bik",     "Tutorial\\help.bik",
};

namespace {

// Callers pass the movie's own length, frames / fps, so that sound and picture end together.
AviSound ToneTrack(uint32_t seconds, double hz) {
    AviSound s;
    s.rate = 22050;
    s.channels = 1;
    s.samples = ToneSamples16(seconds * s.rate, s.rate, 1, hz, 0.3);
    return s;
}

// Text on a movie frame, white.
void FrameText(uint32_t* pixels, uint32_t width, uint32_t height, int x, int y, const std::string& text, int scale) {
    DrawDemoText(x, y, text, scale, [&](int px, int py) {
        // Clips each pixel, since text may reach past the frame and the buffer holds only width *
        // height entries.
        if (px >= 0 && py >= 0 && px < static_cast<int>(width) && py < static_cast<int>(height))
            pixels[static_cast<size_t>(py) * width + static_cast<size_t>(px)] = 0xFFFFFF;
    });
}

}  // namespace

std::vector<uint8_t> DemoFlowCard(uint32_t colour, uint32_t index, double toneHz) {
    AviMovie m;
    m.width = 64;
    m.height = 48;
    m.fps = 4;
    m.frames = 4;
    m.draw = [colour, index](uint32_t, uint32_t* p) {
        for (uint32_t i = 0; i < 64 * 48; ++i) p[i] = colour;
        for (uint32_t k = 0; k <= index; ++k) {
            // Index 39, the last game-over card, ends with a mark at (58, 34). Rows from 48 down
            // are cut, so a card can show 48 marks at most.
            const uint32_t x0 = 2 + (k % 8) * 8, y0 = 2 + (k / 8) * 8;
            for (uint32_t y = y0; y < y0 + 4 && y < 48; ++y)
                for (uint32_t x = x0; x < x0 + 4; ++x) p[y * 64 + x] = kDemoMarkColour;
        }
    };
    m.sounds.push_back(ToneTrack(1, toneHz));
    return WriteAvi(m);
}

// Sixteen frames at 8 a second last 2 s, matching the tone tracks. `lesson` counts from 0 and the
// drawn number from 1.
std::vector<uint8_t> DemoLessonCard(uint32_t lesson) {
    AviMovie m;
    m.width = 128;
    m.height = 96;
    m.fps = 8;
    m.frames = 16;
    // The background halves each colour channel: after the shift, the mask clears the bits that
    // slid in from the channel above.
    m.draw = [lesson](uint32_t f, uint32_t* p) {
        // A bar runs along the bottom as the lesson plays.
        for (uint32_t i = 0; i < 128 * 96; ++i) p[i] = (NumberedBarColour(lesson % 8) >> 1) & 0x7F7F7F;
        // The last frame, f = 15, reaches (15 + 1) * 8 = 128, the full width.
        for (uint32_t y = 88; y < 96; ++y)
            for (uint32_t x = 0; x < (f + 1) * 8; ++x) p[y * 128 + x] = 0xF0C020;
        const std::string number = std::to_string(lesson + 1);
        FrameText(p, 128, 96, 64 - DemoTextWidth(number, 8) / 2, 18, number, 8);
    };
    // One sound track a language, as the tutorial movies carry them.
    for (int language = 0; language < 4; ++language) m.sounds.push_back(ToneTrack(2, 330.0 + 55.0 * lesson + 20.0 * language));
    return WriteAvi(m);
}

std::vector<uint8_t> DemoLogoMovie(const char* word, uint32_t colour, double toneHz) {
    AviMovie m;
    m.width = 160;
    m.height = 120;
    m.fps = 8;
    m.frames = 8;
    // The callback keeps its own copy of the text, so it does not depend on how long `word` stays
    // valid.
    const std::string text = word;
    m.draw = [text, colour](uint32_t f, uint32_t* p) {
        // Frames 0, 1, 6 and 7 show the colour at half brightness and frames 2 to 5 in full, so
        // the card lights up and dims in single steps.
        for (uint32_t i = 0; i < 160 * 120; ++i) p[i] = f < 2 || f > 5 ? (colour >> 1) & 0x7F7F7F : colour;
        FrameText(p, 160, 120, 80 - DemoTextWidth(text, 3) / 2, 50, text, 3);
    };
    m.sounds.push_back(ToneTrack(1, toneHz));
    return WriteAvi(m);
}

std::vector<std::pair<std::string, std::vector<uint8_t>>> DemoFlowMovies() {
    std::vector<std::pair<std::string, std::vector<uint8_t>>> movies;
    movies.emplace_back("Caldro.bik", DemoLogoMovie("CALDRO", 0x3070C0, 392.0));
    movies.emplace_back("Morvex.bik", DemoLogoMovie("MORVEX", 0xC07030, 494.0));
    // Starts at 1 because lesson 0 comes from DemoTutorialMovie, which WriteDemoMovies adds
    // itself.
    for (uint32_t k = 1; k < kDemoLessonCount; ++k) movies.emplace_back(kDemoLessonMovies[k], DemoLessonCard(k));
    for (uint32_t k = 0; k < kDemoRewardMovieCount; ++k)
        movies.emplace_back(kDemoRewardMovies[k], DemoFlowCard(kDemoRewardColour, k, 660.0));
    for (uint32_t k = 0; k < kDemoGameOverMovieCount; ++k)
        movies.emplace_back(kDemoGameOverMovies[k], DemoFlowCard(kDemoGameOverColour, k, 220.0));
    for (uint32_t k = 0; k < kDemoPodiumMovieCount; ++k)
        movies.emplace_back(kDemoPodiumMovies[k], DemoFlowCard(kDemoPodiumColour, k, 880.0));
    movies.emplace_back("Rewards\\slump.bik", DemoFlowCard(kDemoSlumpColour, 0, 165.0));
    movies.emplace_back("outro.bik", DemoFlowCard(kDemoOutroColour, 0, 523.0));
    return movies;
}

}  // namespace tools
