/*
 * Draws the pictures shown around a race on DemoCanvas objects, synthesises the two countdown
 * sounds and adds them all to the data file. AddDemoLoadingArt drives the work: each drawing
 * function returns a finished canvas, and AddPicture turns it into a bitmap member. Canvases are
 * painted back to front, so the order of calls inside a drawing function decides what stays
 * visible. Languages are numbered 0 to 3 as English, Spanish, French and German across the tables,
 * and a theme number picks the colours for both a track's picture and its strips.
 */
#include "tools/gendemo/DemoLoadingArt.h"

#include <cmath>
#include <cstdio>
#include <string>

#include "tools/WavWriter.h"
#include "tools/gendemo/DemoCanvas.h"

namespace tools {

// The split literal in the first French name ends the \xE9 escape; joined, the following e would
// be read as another hex digit. The entry without a name holds empty strings, not null, since the
// drawing code reads the first character.
const DemoLoadingPicture kDemoLoadingPictures[8] = {
    {"mx_forest.bmp", {"Cinder Valley", "Valle Ceniza", "Vall\xE9" "e des Cendres", "Aschental"}, 0},
    {"mx_mud.bmp", {"MxRidge", "Cresta MX", "Cr\xEAte MX", "MX-Grat"}, 0},
    {"sx_6.bmp", {"Stadium", "Estadio", "Stade", "Stadion"}, 1},
    {"fs_flatlands.bmp", {"Quarry", "Cantera", "Carri\xE8re", "Steinbruch"}, 2},
    {"fs_high.bmp", {"Highlands", "Tierras Altas", "Hautes Terres", "Hochland"}, 0},
    {"fs_wall.bmp", {"The Wall", "El Muro", "Le Mur", "Die Mauer"}, 1},
    {"fs_babel.bmp", {"Babel Tower", "Torre de Babel", "Tour de Babel", "Turm zu Babel"}, 2},
    {"generic.bmp", {"", "", "", ""}, 3},
};

namespace {

constexpr DemoRgb kWhite = {250, 250, 250};
constexpr DemoRgb kBlack = {12, 12, 16};
constexpr DemoRgb kYellow = {255, 214, 40};

const char* const kLoadingWord[4] = {"LOADING", "CARGANDO", "CHARGEMENT", "LADEN"};
const char* const kTutorialWord[4] = {"TUTORIAL", "TUTORIAL", "DIDACTICIEL", "TRAINING"};

// Rolling hills across the picture: each column is ground from its crest down.
void Hills(DemoCanvas& c, int base, int amplitude, float frequency, float phase, DemoRgb colour) {
    for (int x = 0; x < static_cast<int>(c.width); ++x) {
        const float t = static_cast<float>(x) * frequency + phase;
        // The two sine weights add up to 1, so the crest stays within `amplitude` of `base`: y 250
        // to 350 for the first range of LoadingScreen. Smaller y is higher on the picture.
        const int crest = base - static_cast<int>(amplitude * (0.6f * std::sin(t) + 0.4f * std::sin(t * 2.3f + 1.0f)));
        c.Rect(x, crest, x + 1, static_cast<int>(c.height), colour);
    }
}

// Above 100 percent this brightens and stops at 255: {90, 150, 210} at 130 gives {117, 195, 255}.
DemoRgb Shade(DemoRgb c, int percent) {
    auto s = [percent](uint8_t v) { return static_cast<uint8_t>(std::min(255, v * percent / 100)); };
    return {s(c.r), s(c.g), s(c.b)};
}

// Loading screens between sessions: a sky, three hill ranges, the title and the screen's number.
DemoCanvas LoadingScreen(int n) {
    static const DemoRgb kSkies[8][2] = {
        {{70, 120, 200}, {230, 200, 150}}, {{30, 40, 90}, {200, 110, 80}},  {{110, 160, 220}, {220, 230, 240}},
        {{60, 30, 80}, {240, 150, 60}},   {{20, 90, 120}, {170, 220, 210}}, {{90, 90, 110}, {200, 200, 190}},
        {{10, 20, 50}, {60, 90, 160}},    {{150, 80, 40}, {250, 210, 120}},
    };
    DemoCanvas c(640, 480);
    c.Gradient(0, 480, kSkies[n][0], kSkies[n][1]);
    const DemoRgb ground = {static_cast<uint8_t>(60 + n * 12), static_cast<uint8_t>(90 + n * 5), 50};
    // Drawn from far to near, so each lower, lighter range covers the foot of the one behind it.
    Hills(c, 300, 50, 0.011f, static_cast<float>(n), Shade(ground, 60));
    Hills(c, 350, 35, 0.019f, static_cast<float>(n) * 2.0f, Shade(ground, 80));
    Hills(c, 410, 20, 0.031f, static_cast<float>(n) * 3.0f, ground);
    c.CentredText(320, 60, "TRELK 2000", 8, kWhite, &kBlack);
    c.CentredText(320, 200, std::to_string(n + 1), 12, kYellow, &kBlack);
    return c;
}

// A track's loading picture: its theme's colours, its name, a stylised loop,
// the English strip at y 333 and a dark slot where the bar grows.
DemoCanvas TrackLoadingPicture(const DemoLoadingPicture& p) {
    static const DemoRgb kThemes[4][3] = {
        {{90, 150, 210}, {60, 110, 50}, {150, 105, 65}},   // sky, ground, dirt
        {{10, 15, 40}, {45, 45, 60}, {140, 100, 70}},
        {{200, 170, 120}, {170, 140, 100}, {210, 190, 150}},
        {{40, 50, 70}, {70, 70, 80}, {120, 120, 130}},
    };
    const DemoRgb* t = kThemes[p.theme];
    DemoCanvas c(640, 480);
    c.Gradient(0, 200, t[0], Shade(t[0], 130));
    c.Rect(0, 200, 640, 480, t[1]);
    // The loop seen from above, squashed into the ground.
    for (int k = 0; k < 2000; ++k) {
        // The centre line stays between x 50 and 590 and between y 206 and 324, below the sky's
        // edge at 200 and above the strip at 333. With 2000 steps neighbouring dabs overlap, so
        // the band has no gaps.
        const float a = 6.2831853f * static_cast<float>(k) / 2000.0f;
        const int x = 320 + static_cast<int>(230.0f * std::cos(a) + 40.0f * std::cos(3.0f * a));
        const int y = 265 + static_cast<int>(55.0f * std::sin(a) + 12.0f * std::sin(2.0f * a));
        c.Rect(x - 6, y - 3, x + 6, y + 3, t[2]);
    }
    if (p.theme == 1)  // floodlights over the stadium
        for (int k = 0; k < 6; ++k) c.Disc(60 + k * 104, 120, 8, {255, 250, 210});
    // The generic picture has no name and shows the title instead.
    c.CentredText(320, 70, p.names[0][0] ? p.names[0] : "TRELK 2000", 6, kWhite, &kBlack);
    // Shares its top with the language strips: their word at y 17 lands on 333 + 17 = 350, where
    // the English one stands.
    c.Rect(0, 333, 640, 333 + static_cast<int>(kDemoLoadingStripHeight), Shade(t[1], 50));
    c.CentredText(320, 350, kLoadingWord[0], 5, kYellow, &kBlack);
    // The strip ends at 333 + 96 = 429, where this slot begins. It is 504 x 29, 8 pixels larger
    // than the loading bar both ways.
    c.Rect(68, 429, 572, 458, kBlack);
    return c;
}

// The strip a language lays over the English one.
DemoCanvas LanguageStrip(const DemoLoadingPicture& p, int language) {
    static const DemoRgb kStrips[4] = {{30, 55, 25}, {5, 8, 20}, {85, 70, 50}, {35, 35, 40}};
    DemoCanvas c(640, kDemoLoadingStripHeight, kStrips[p.theme]);
    c.CentredText(320, 17, kLoadingWord[language], 5, kYellow, &kBlack);
    if (p.names[language][0]) c.CentredText(320, 65, p.names[language], 2, kWhite, &kBlack);
    return c;
}

DemoCanvas LoadingBar() {
    DemoCanvas c(kDemoLoadingBarWidth, kDemoLoadingBarHeight);
    for (int x = 0; x < static_cast<int>(kDemoLoadingBarWidth); ++x) {
        // Orange at the left to yellow at the right, in segments of 16.
        const int t = x * 255 / static_cast<int>(kDemoLoadingBarWidth - 1);
        // The bar is 496 wide, so it holds 31 whole segments, each of 15 coloured columns and a
        // dark one.
        const bool gap = x % 16 == 15;
        const DemoRgb colour = gap ? DemoRgb{90, 40, 0} : DemoRgb{255, static_cast<uint8_t>(110 + t * 120 / 255), 20};
        for (int y = 0; y < static_cast<int>(kDemoLoadingBarHeight); ++y) {
            const bool edge = y < 2 || y >= static_cast<int>(kDemoLoadingBarHeight) - 2;
            c.Put(x, y, edge ? DemoRgb{255, 250, 220} : colour);
        }
    }
    return c;
}

// "3", "2", "1" and "GO" centred in the rectangles the countdown quads cut.
DemoCanvas Countdown() {
    struct Cell {
        const char* text;
        int l, t, r, b, scale;
        DemoRgb ink, rim;
    };
    static const Cell kCells[] = {
        {"3", 15, 4, 85, 115, 12, {255, 214, 40}, {120, 20, 0}},
        {"2", 91, 5, 160, 114, 12, {255, 214, 40}, {120, 20, 0}},
        {"1", 172, 3, 231, 114, 12, {255, 214, 40}, {120, 20, 0}},
        {"GO", 22, 121, 229, 250, 16, {70, 235, 70}, {0, 70, 0}},
    };
    DemoCanvas c(256, 256);
    for (const Cell& k : kCells) {
        // Seven rows of `scale` pixels make the text's height, so this centres it: for GO, (121 +
        // 250) / 2 - 7 * 16 / 2 = 129.
        const int cy = (k.t + k.b) / 2 - 7 * k.scale / 2;
        DemoCanvas glyph(256, 256);
        glyph.CentredText((k.l + k.r) / 2, cy, k.text, k.scale, k.ink, &k.rim);
        // Inside the cell only, so nothing bleeds into a neighbour's rectangle.
        for (int y = k.t; y < k.b; ++y)
            for (int x = k.l; x < k.r; ++x) {
                const DemoRgb p = glyph.At(x, y);
                // Pure black counts as empty here, so neither the ink nor the rim of a cell may be
                // {0, 0, 0}.
                if (p.r || p.g || p.b) c.Put(x, y, p, 255);
            }
    }
    return c;
}

// The tutorial menu: its title in the language and the ten lessons' discs
// where their hotspots lie.
DemoCanvas TutorialMenu(int language) {
    static const int kSpots[10][2] = {{167, 119}, {130, 192}, {136, 263}, {188, 321}, {281, 339},
                                      {365, 323}, {439, 279}, {448, 203}, {405, 140}, {330, 109}};
    DemoCanvas c(640, 480);
    c.Gradient(0, 480, {20, 40, 70}, {60, 100, 60});
    c.Text(28, 24, kTutorialWord[language], 5, kWhite, &kBlack);
    // The ring the lessons lie on.
    for (int k = 0; k < 10; ++k) {
        // The offset of (21, 19) moves from a spot's stored position to its disc's centre; the %
        // 10 joins the tenth lesson back to the first.
        const int x0 = kSpots[k][0] + 21, y0 = kSpots[k][1] + 19;
        const int x1 = kSpots[(k + 1) % 10][0] + 21, y1 = kSpots[(k + 1) % 10][1] + 19;
        for (int s = 0; s <= 64; ++s) c.Disc(x0 + (x1 - x0) * s / 64, y0 + (y1 - y0) * s / 64, 2, {150, 120, 80});
    }
    // A second pass, so the discs cover the ring; the black disc, 3 pixels larger in radius,
    // remains as an outline.
    for (int k = 0; k < 10; ++k) {
        const int cx = kSpots[k][0] + 21, cy = kSpots[k][1] + 19;
        c.Disc(cx, cy, 26, kBlack);
        c.Disc(cx, cy, 23, {200, 80, 30});
        c.CentredText(cx, cy - 7, std::to_string(k + 1), 2, kWhite);
    }
    return c;
}

// Score screens: a title band and a panel where the table is written.
DemoCanvas ScoreScreen(bool multiplayer) {
    DemoCanvas c(640, 480);
    c.Gradient(0, 480, multiplayer ? DemoRgb{50, 20, 70} : DemoRgb{20, 50, 80}, {10, 10, 20});
    c.Rect(0, 0, 640, 70, multiplayer ? DemoRgb{120, 40, 140} : DemoRgb{40, 110, 170});
    c.Rect(20, 80, 620, 400, {0, 0, 0});
    // Covers all but 4 pixels on each side of the black panel, which remain as its frame.
    c.Rect(24, 84, 616, 396, multiplayer ? DemoRgb{30, 15, 40} : DemoRgb{15, 30, 45});
    for (int y = 110; y < 396; y += 36) c.Rect(24, y, 616, y + 1, {70, 70, 90});
    return c;
}

std::vector<uint8_t> Tone(double fromHz, double toHz, double seconds) {
    const uint32_t rate = 22050;
    const auto frames = static_cast<uint32_t>(seconds * rate);
    std::vector<uint8_t> out;
    double phase = 0.0;
    for (uint32_t i = 0; i < frames; ++i) {
        const double t = static_cast<double>(i) / frames;
        // Adds up the phase sample by sample because the pitch changes: taking the sine of the
        // current pitch times the elapsed time would slide twice as far as asked.
        phase += 2.0 * 3.14159265358979 * (fromHz + (toHz - fromHz) * t) / rate;
        // A quick attack, then a fade to silence.
        const double envelope = std::min(1.0, t * 40.0) * (1.0 - t);
        // The attack takes 1/40 of the length, about 6 ms of the 0.25 s tone. At 0.6 of full scale
        // the sample cannot overflow int16_t.
        const auto v = static_cast<int16_t>(std::lround(std::sin(phase) * envelope * 0.6 * 32767.0));
        out.push_back(static_cast<uint8_t>(v & 0xFF));
        out.push_back(static_cast<uint8_t>((v >> 8) & 0xFF));
    }
    return out;
}

// Stores pictures unpacked, while the countdown's alpha picture and the sounds go in packed.
void AddPicture(DemoDataFile& data, const std::string& name, const DemoCanvas& c) {
    data.Add(name, WriteBmp(c.Picture()), false);
}

}  // namespace

void AddDemoLoadingArt(DemoDataFile& data) {
    for (int n = 0; n < 8; ++n) AddPicture(data, "loading screen" + std::to_string(n + 1) + ".bmp", LoadingScreen(n));

    static const char* const kTutorialFiles[4] = {"FrontEnd\\tutorial menu.bmp", "FrontEnd\\tutorial menu spanish.bmp",
                                                  "FrontEnd\\tutorial menu french.bmp",
                                                  "FrontEnd\\tutorial menu german.bmp"};
    for (int language = 0; language < 4; ++language) AddPicture(data, kTutorialFiles[language], TutorialMenu(language));
    AddPicture(data, "FrontEnd\\score screen solo player.bmp", ScoreScreen(false));
    AddPicture(data, "FrontEnd\\score screen multiplayer.bmp", ScoreScreen(true));

    static const char* const kStripFolders[4] = {nullptr, "FrontEnd\\LoadSpanish\\", "FrontEnd\\LoadFrench\\",
                                                 "FrontEnd\\LoadGermain\\"};
    for (const DemoLoadingPicture& p : kDemoLoadingPictures) {
        AddPicture(data, std::string("FrontEnd\\Loading\\") + p.file, TrackLoadingPicture(p));
        // Starts at 1: English is already in the picture, and kStripFolders[0] is null, which
        // std::string cannot take.
        for (int language = 1; language < 4; ++language)
            AddPicture(data, std::string(kStripFolders[language]) + p.file, LanguageStrip(p, language));
    }
    AddPicture(data, "FrontEnd\\Loading bar.bmp", LoadingBar());

    // Kept in a variable because the colour and alpha pictures must come from the same canvas.
    const DemoCanvas numbers = Countdown();
    AddPicture(data, "numbers\\321go.bmp", numbers);
    data.Add("numbers\\321go-a.bmp", WriteBmp(numbers.AlphaPicture()), true);

    WavLayout layout;  // 22050 Hz, 16-bit mono
    data.Add("ColSounds\\1-2-3.wav", BuildWav(layout, Tone(880.0, 880.0, 0.25)), true);
    data.Add("ColSounds\\Start.wav", BuildWav(layout, Tone(1320.0, 1500.0, 0.7)), true);
}

}  // namespace tools
