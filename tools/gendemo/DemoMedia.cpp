/*
 * Builds the demo's movies and music and writes them under the data root. WriteDemoMovies collects
 * the intro, the tutorial movie and the list from DemoFlowMovies, has BuildMovieArchive join them
 * in memory and writes one archive. WriteDemoMusic writes each DemoTune as its own WAV file. Both
 * report a failed write on stderr and return false.
 */
#include "tools/gendemo/DemoMedia.h"

#include "tools/AviWriter.h"
#include "tools/ByteWriter.h"
#include "tools/PackWriter.h"
#include "tools/WavWriter.h"
#include "tools/gendemo/DemoFlowMovies.h"

#include <cmath>
#include <cstdio>

namespace tools {

std::vector<uint8_t> DemoIntroMovie(uint32_t frames) {
    AviMovie m;
    m.width = 320;
    m.height = 240;
    m.fps = 15;
    m.frames = frames;
    m.draw = [](uint32_t f, uint32_t* p) { DrawNumberedBars(f + 1, 320, 240, p); };  // numbered from 1
    AviSound tone;
    tone.rate = 22050;
    tone.channels = 1;
    // 22050 / 15 is 1470 samples a frame, so the tone is as long as the picture. The product must
    // fit 32 bits, which holds up to 194783 frames.
    tone.samples = ToneSamples16(frames * 22050 / 15, 22050, 1, 440.0, 0.4);
    m.sounds.push_back(std::move(tone));
    return WriteAvi(m);
}

std::vector<uint8_t> DemoTutorialMovie() {
    AviMovie m;
    m.width = 160;
    m.height = 120;
    m.fps = 15;
    m.frames = 45;
    // The bars move left by 4 pixels a frame; each is 20 wide, so the pattern shifts by one bar in
    // 5 frames.
    m.draw = [](uint32_t f, uint32_t* p) {
        // Bars that move with the frame, so it can be told from the intro.
        for (uint32_t y = 0; y < 120; ++y)
            for (uint32_t x = 0; x < 160; ++x) p[y * 160 + x] = NumberedBarColour((x + f * 4) * 8 / 160);
    };
    for (double hz : kDemoTutorialTones) {
        AviSound s;
        s.rate = 22050;
        s.channels = 1;
        s.samples = ToneSamples16(3 * 22050, 22050, 1, hz, 0.4);
        m.sounds.push_back(std::move(s));
    }
    return WriteAvi(m);
}

std::vector<uint8_t> BuildMovieArchive(const std::vector<std::pair<std::string, std::vector<uint8_t>>>& movies) {
    std::vector<std::string> names;
    for (const auto& m : movies) names.push_back(m.first);
    std::vector<PackDirectoryEntry> entries;
    // Offsets count from the start of the archive, so the first movie sits right after the
    // directory, whose size depends on the names. Movies of 100 and 50 bytes start at D and D +
    // 100 for a directory of D bytes.
    uint32_t at = static_cast<uint32_t>(PackDirectorySize(names));
    for (const auto& m : movies) {
        entries.push_back({m.first, at, 0, static_cast<uint32_t>(m.second.size())});
        at += static_cast<uint32_t>(m.second.size());
    }
    std::vector<uint8_t> out = WritePackDirectory(entries);
    // Must follow the same order as the entries above, or the offsets point at the wrong movie.
    for (const auto& m : movies) out.insert(out.end(), m.second.begin(), m.second.end());
    return out;
}

bool WriteDemoMovies(const std::string& dataRoot) {
    const std::string path = dataRoot + "/" + kDemoMovieArchive;
    std::vector<std::pair<std::string, std::vector<uint8_t>>> movies = {{kDemoIntroMovie, DemoIntroMovie()},
                                                                         {kDemoTutorialMovie, DemoTutorialMovie()}};
    for (auto& m : DemoFlowMovies()) movies.push_back(std::move(m));
    if (!WriteFileBytes(path, BuildMovieArchive(movies))) {
        std::fprintf(stderr, "trelk_gendemo: cannot write %s\n", path.c_str());
        return false;
    }
    return true;
}

std::vector<uint8_t> DemoTune(uint32_t seconds, uint32_t rate, uint16_t channels, uint32_t variant) {
    // Half-second notes of a pentatonic line; each note fades in and out, so
    // the end meets the start without a click.
    static const double scale[] = {261.63, 293.66, 329.63, 392.00, 440.00, 523.25};
    static const int lines[2][8] = {{0, 2, 4, 2, 3, 1, 5, 4}, {4, 3, 1, 0, 2, 5, 3, 1}};
    const double pi = 3.14159265358979323846;
    const uint32_t noteFrames = rate / 2;
    const uint32_t total = seconds * rate;
    ByteWriter w;
    for (uint32_t n = 0; n < total; ++n) {
        const uint32_t note = n / noteFrames;
        const uint32_t inNote = n % noteFrames;
        const double hz = scale[lines[variant % 2][note % 8]];
        // Fades over 20 ms at both ends of a note, 441 frames at 22050 Hz. This hides the phase
        // restarting at 0 with each note.
        const double fade = std::min(1.0, std::min(inNote, noteFrames - inNote) / (rate * 0.02));
        // A sine plus a quieter one an octave lower, at most 0.3 + 0.1 = 0.4 of full scale, so the
        // sample cannot overflow.
        const double v = std::sin(2.0 * pi * hz * inNote / rate) * 0.3 * fade +
                         std::sin(2.0 * pi * hz * 0.5 * inNote / rate) * 0.1 * fade;
        const auto sample = static_cast<int16_t>(std::lround(v * 32767.0));
        for (uint16_t c = 0; c < channels; ++c) w.U16(static_cast<uint16_t>(sample));
    }
    return std::move(w.Data());
}

bool WriteDemoMusic(const std::string& dataRoot) {
    struct Track {
        const char* name;
        uint32_t seconds, rate;
        uint16_t channels;
    };
    const Track tracks[] = {{"Music/Track02.wav", 30, 22050, 2}, {"Music/Track03.wav", 20, 44100, 1}};
    uint32_t variant = 0;
    for (const Track& t : tracks) {
        // The layout must match the arguments passed to DemoTune, which returns bare samples
        // without a header.
        WavLayout layout;
        layout.channels = t.channels;
        layout.rate = t.rate;
        layout.bits = 16;
        const std::string path = dataRoot + "/" + t.name;
        if (!WriteWavFile(path, layout, DemoTune(t.seconds, t.rate, t.channels, variant++))) {
            std::fprintf(stderr, "trelk_gendemo: cannot write %s\n", path.c_str());
            return false;
        }
    }
    return true;
}

}  // namespace tools
