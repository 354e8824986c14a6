// The generated demo data set beside the program (the build folder, where
// the tests run): every picture, sound, movie and track the game asks for
// by name is there and loads through the game's own readers.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <set>
#include <filesystem>
#include <string>
#include <vector>

#include "game/FlowMovies.h"
#include "game/FrontEnd.h"
#include "game/MainMenu.h"
#include "game/Menu.h"
#include "game/MenuScreenCommon.h"
#include "game/RaceSession.h"
#include "game/ResultScreens.h"
#include "os/ffmpeg/FfmpegMoviePlayer.h"
#include "os/ClockManual.h"
#include "os/Paths.h"
#include "os/Services.h"
#include "platform/ImageBuffer.h"
#include "platform/LanguageText.h"
#include "platform/LoadCache.h"
#include "platform/MovieArchive.h"
#include "tools/gendemo/DemoFlowMovies.h"
#include "world/WorldList.h"

namespace {

// The tests run in the build folder, beside the program and its data.
std::string Here() { return std::filesystem::current_path().string() + "/"; }

class DemoContent : public ::testing::Test {
protected:
    void SetUp() override {
        CreateImageHeap();
        ASSERT_EQ(1, MakeLoadCache((Here() + "Trelk2000.dat").c_str())) << "run in the build folder after demo_data";
    }
    void TearDown() override {
        for (ImageBuffer* image : loaded_) DestroyImage(image);
        loaded_.clear();
        FreeWorldList();
        FreeLanguageText();
        FreeLoadCache();
    }
    // A loaded picture, kept (and freed) by the fixture.
    ImageBuffer* Load(const char* name) {
        ImageBuffer* image = LoadCachedBitmap(name);
        if (image) loaded_.push_back(image);
        return image;
    }
    ImageBuffer* Picture(const std::string& name, int width, int height) {
        ImageBuffer* image = Load(name.c_str());
        EXPECT_NE(image, nullptr) << name;
        if (!image) return nullptr;
        if (width) {
            EXPECT_EQ(image->width, width) << name;
        }
        if (height) {
            EXPECT_EQ(image->height, height) << name;
        }
        return image;
    }
    // The grey level of an alpha picture's pixel.
    static int Alpha(const ImageBuffer* image, int x, int y) {
        const uint8_t* p = image->pixels + static_cast<size_t>(y) * image->rowBytes +
                           static_cast<size_t>(x) * ImageBytesPerPixel(image->format);
        return ImageHasPalette(image->format) ? static_cast<int>(image->palette[*p] & 0xFF) : *p;
    }
    std::vector<ImageBuffer*> loaded_;
};

TEST_F(DemoContent, FrontEndPicturesAndSounds) {
    for (int n = 1; n <= 8; ++n) Picture("loading screen" + std::to_string(n) + ".bmp", 640, 480);
    for (int language = 0; language < 4; ++language) Picture(TutorialMenuPicture(language), 640, 480);
    Picture("FrontEnd\\score screen solo player.bmp", 640, 480);
    Picture("FrontEnd\\score screen multiplayer.bmp", 640, 480);
    // The tutorial menus differ by language.
    const ImageBuffer* english = Load(TutorialMenuPicture(0));
    const ImageBuffer* french = Load(TutorialMenuPicture(2));
    ASSERT_TRUE(english && french);
    EXPECT_NE(0, std::memcmp(english->pixels, french->pixels, static_cast<size_t>(english->rowBytes) * 480));
    for (const char* sound : {"ColSounds\\1-2-3.wav", "ColSounds\\Start.wav"}) {
        uint32_t size = 0;
        void* bytes = LoadFile(sound, nullptr, &size);
        ASSERT_NE(bytes, nullptr) << sound;
        EXPECT_GT(size, 44u);
        EXPECT_EQ(0, std::memcmp(bytes, "RIFF", 4)) << sound;
        std::free(bytes);
    }
}

// Every track's loading picture and its strips, the bar, and the countdown
// sheet whose alpha is lit inside the quads' rectangles and clear outside.
TEST_F(DemoContent, RaceLoadingPicturesBarAndCountdown) {
    ASSERT_EQ(0, BuildWorldList((Here() + "Tracks.dat").c_str(), (Here() + "Tracks/").c_str(), nullptr));
    std::set<std::string> thumbnails = {"generic.bmp"};
    for (int32_t i = 0; i < GetWorldCount(); ++i) thumbnails.insert(RaceThumbnailName(GetWorldEntry(i)->trackId));
    EXPECT_GE(thumbnails.size(), 8u);
    for (const std::string& t : thumbnails) {
        Picture("FrontEnd\\Loading\\" + t, 640, 480);
        for (const char* folder : {"FrontEnd\\LoadSpanish\\", "FrontEnd\\LoadFrench\\", "FrontEnd\\LoadGermain\\"}) {
            // Below y 333 and above the bar at 433.
            if (const ImageBuffer* strip = Picture(folder + t, 640, 0)) {
                EXPECT_LE(strip->height, 100) << folder << t;
            }
        }
    }
    Picture("FrontEnd\\Loading bar.bmp", 496, 21);
    Picture("numbers\\321go.bmp", 256, 256);
    const ImageBuffer* alpha = Picture("numbers\\321go-a.bmp", 256, 256);
    ASSERT_NE(alpha, nullptr);
    std::vector<int> owner(256 * 256, -1);
    for (int q = 0; q < 4; ++q) {
        const float* t = CountdownQuads[q].texture;
        int lit = 0;
        for (int y = static_cast<int>(t[1] * 256); y < static_cast<int>(t[3] * 256); ++y)
            for (int x = static_cast<int>(t[0] * 256); x < static_cast<int>(t[2] * 256); ++x) {
                owner[y * 256 + x] = q;
                lit += Alpha(alpha, x, y) > 128;
            }
        EXPECT_GT(lit, 500) << "quad " << q;
    }
    int stray = 0;
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x) stray += owner[y * 256 + x] < 0 && Alpha(alpha, x, y) != 0;
    EXPECT_EQ(stray, 0);
}

// The archive's tracks: eight to race (five open, three secret), each with
// its four names, a description, a preview and a path the computer riders
// can follow.
TEST_F(DemoContent, TracksOfTheArchiveAndTheFolder) {
    ASSERT_EQ(0, BuildWorldList((Here() + "Tracks.dat").c_str(), (Here() + "Tracks/").c_str(), nullptr));
    const struct {
        uint32_t id, category;
        const char* english;
        const char* french;
    } kTracks[] = {
        {1001, 0, "Cinder Valley", "Vall\xE9" "e des Cendres"}, {1002, 0, "MxRidge", "Cr\xEAte MX"},
        {2001, 1, "Arena", "Ar\xE8ne"},   {2002, 1, "Stadium", "Stade"},
        {3001, 2, "Quarry", "Carri\xE8re"}, {4001, 0, "Highlands", "Hautes Terres"},
        {4002, 1, "The Wall", "Le Mur"},  {4003, 2, "Babel Tower", "Tour de Babel"},
    };
    auto glyphs = [](const char* text) {
        std::string s;
        for (const char* c = text; *c; ++c) s += static_cast<char>(MapAnsiToFontGlyph(static_cast<uint8_t>(*c)));
        return s;
    };
    for (const auto& t : kTracks) {
        WorldListEntry* e = FindWorldById(t.id);
        ASSERT_NE(e, nullptr) << t.id;
        EXPECT_EQ(e->category, t.category) << t.id;
        EXPECT_EQ(glyphs(t.english), GetWorldEntryName(e, 0)) << t.id;
        EXPECT_EQ(glyphs(t.french), GetWorldEntryName(e, 2)) << t.id;
        EXPECT_FALSE(e->description.empty()) << t.id;
        ASSERT_NE(e->previewImage, nullptr) << t.id;
        EXPECT_EQ(e->previewImage->width, 128) << t.id;
        EXPECT_EQ(e->previewImage->height, 96) << t.id;
    }
    // Five open to a new profile, eight once the secret ones are unlocked.
    int open = 0, secret = 0;
    for (int32_t i = 0; i < GetWorldCount(); ++i) {
        const WorldListEntry* e = GetWorldEntry(i);
        if (e->category == static_cast<uint32_t>(-1)) continue;
        (e->trackId >= 4001 && e->trackId <= 4003 ? secret : open) += 1;
    }
    EXPECT_EQ(open, 5);
    EXPECT_EQ(secret, 3);
}

// Every movie the game flow, the front end and the tutorial play is in the
// disc's archive and decodes; the flow's cards show their list's colour and
// count their place in it.
TEST_F(DemoContent, EveryMovieIsInTheArchiveAndDecodes) {
    os::HostPathResolver paths;
    os::PathResolver* saved = os::GetServices().paths;
    os::GetServices().paths = &paths;
    ASSERT_EQ(0, OpenMovieArchive((Here() + "Disc/Trelk2000/Movies.dat").c_str()));
    std::vector<std::string> names = {"Caldro.bik", "Morvex.bik", "Intro.bik", SLUMP_MOVIE, OUTRO_MOVIE};
    for (const char* m : RewardMovies) names.push_back(m);
    for (const char* m : GameOverMovies) names.push_back(m);
    for (const auto& set : PodiumMovies)
        for (const char* m : set) names.push_back(m);
    for (const char* m : TutorialMovies) names.push_back(m);
    EXPECT_EQ(names.size(), 5u + 13u + 40u + 12u + 10u);
    os::FfmpegMoviePlayer player;
    os::ManualClock clock{0};
    for (const std::string& name : names) {
        const MovieEntry* entry = FindMovieEntry(name.c_str());
        ASSERT_NE(entry, nullptr) << name;
        ASSERT_NE(MovieEntryFits(*entry), 0) << name;
        std::unique_ptr<os::Movie> movie =
            player.Open({MovieArchiveFile(), entry->offset, entry->size}, MovieSoundTrack(name.c_str(), 2), nullptr, &clock);
        ASSERT_NE(movie, nullptr) << name;
        EXPECT_GE(movie->FrameCount(), 4u) << name;
        ASSERT_TRUE(movie->DecodeFrame()) << name;
    }
    // A card: its colour in the corner away from the marks, index + 1 marks.
    auto card = [&](const char* name, uint32_t colour, uint32_t marks) {
        const MovieEntry* entry = FindMovieEntry(name);
        ASSERT_NE(entry, nullptr) << name;
        auto movie = player.Open({MovieArchiveFile(), entry->offset, entry->size}, 0, nullptr, &clock);
        ASSERT_NE(movie, nullptr);
        ASSERT_EQ(movie->Width(), 64u);
        ASSERT_TRUE(movie->DecodeFrame());
        std::vector<uint32_t> pixels(64 * 48);
        movie->CopyToBuffer(pixels.data(), 64 * 4, 64, 48);
        auto near = [](uint32_t a, uint32_t b) {
            for (int s = 0; s < 24; s += 8)
                if (std::abs(static_cast<int>((a >> s) & 0xFF) - static_cast<int>((b >> s) & 0xFF)) > 24) return false;
            return true;
        };
        EXPECT_TRUE(near(pixels[46 * 64 + 62], colour)) << name << std::hex << " " << pixels[46 * 64 + 62];
        uint32_t counted = 0;
        for (uint32_t k = 0; k < 40; ++k) counted += near(pixels[(3 + (k / 8) * 8) * 64 + 3 + (k % 8) * 8], tools::kDemoMarkColour);
        EXPECT_EQ(counted, marks) << name;
    };
    card(tools::kDemoRewardMovies[4], tools::kDemoRewardColour, 5);
    card(tools::kDemoGameOverMovies[39], tools::kDemoGameOverColour, 40);
    card(tools::kDemoPodiumMovies[0], tools::kDemoPodiumColour, 1);
    card(SLUMP_MOVIE, tools::kDemoSlumpColour, 1);
    CloseMovieArchive();
    os::GetServices().paths = saved;
}

// No screen shows a placeholder: every label of every screen and every text
// the screens pick by number has its wording, in English and the others.
TEST_F(DemoContent, EveryTextTheScreensShowHasItsWording) {
    InstallResultScreens();
    InstallRaceMenuScreens();
    std::set<int32_t> ids;
    for (int32_t s = 0; s < SCREEN_COUNT; ++s)
        for (MenuItem* m = Screens[s].items; m && m->type != MENU_ITEM_END; ++m)
            if (m->labelTextId) ids.insert(m->labelTextId);
    EXPECT_GT(ids.size(), 40u);
    // Picked by number: event modes, bike classes and their descriptions,
    // bike option 1, presets, budget, results, statistics, network states.
    for (int32_t id : {4,   5,   6,   46,  47,  148, 79,  80,  81,  82,  83,  84,  121, 122, 123, 152, 153,
                       154, 74,  75,  76,  151, 86,  164, 165, 166, 167, 168, 169, 170, 172, 176, 173, 116,
                       191, 177, 178, 179, 180, 182, 183, 184, 185, 186, 187, 188, 189, 190, 192})
        ids.insert(id);
    for (int32_t language = 0; language < 4; ++language) {
        ASSERT_EQ(0, LoadLanguageText(language));
        for (int32_t id : ids) {
            const char* text = GetText(id);
            ASSERT_NE(text, nullptr) << id;
            EXPECT_NE(std::string(text), "Text " + std::to_string(id)) << "language " << language << " id " << id;
            EXPECT_NE(text[0], '\0') << id;
        }
        FreeLanguageText();
    }
}

}  // namespace
