/*
 * Generates a set of WAV files from arithmetic alone, with fixed seeds and no input files. Small
 * generators (harmonic loop, noise burst, gliding voice, beep, crowd) return samples as doubles,
 * which Pcm clips and packs and Wav wraps in a header. AddBank, AddEngines and AddPeople walk the
 * name lists of the sim and world code and pick a generator and its pitch, length and seed for
 * each name. BuildRaceSounds runs the three once and keeps the result, which WriteRaceSoundFiles
 * then copies to disk.
 */
#include "tools/RaceSounds.h"

#include <cmath>
#include <cstdio>

#include "sim/BikeSounds.h"
#include "sim/RiderVoices.h"
#include "tools/ByteWriter.h"
#include "tools/WavWriter.h"
#include "world/EventSounds.h"

namespace tools {

namespace {

constexpr double kPi = 3.14159265358979323846;

// Nominal fundamentals of the 125; larger classes run lower.
constexpr double kEngineHz[8] = {88.0, 118.0, 158.0, 212.0, 132.0, 104.0, 62.0, 285.0};
constexpr double kClassScale[3] = {1.0, 0.84, 0.7};

// A linear congruential generator, so one seed gives the same samples on each run. The top 24 bits
// of the state, divided by 2^23, span 0 to just under 2, and the subtraction moves that to -1 up
// to just under 1.
struct Noise {
    uint32_t state;
    double Next() {
        state = state * 1664525u + 1013904223u;
        return static_cast<double>(state >> 8) / 8388608.0 - 1.0;
    }
};

// Samples in -1..1 to PCM bytes of the layout.
std::vector<uint8_t> Pcm(const std::vector<double>& v, uint16_t bits) {
    std::vector<uint8_t> out;
    out.reserve(v.size() * (bits / 8));
    for (double x : v) {
        if (x > 1.0) x = 1.0;
        if (x < -1.0) x = -1.0;
        if (bits == 8) {
            // Eight-bit WAV samples are unsigned with silence at 128, so -1, 0 and 1 become 1, 128
            // and 255.
            out.push_back(static_cast<uint8_t>(std::lround(x * 127.0) + 128));
        } else {
            // Sixteen-bit samples are signed and little-endian; full scale is 32000, which leaves
            // a little room below 32767.
            const int16_t s = static_cast<int16_t>(std::lround(x * 32000.0));
            out.push_back(static_cast<uint8_t>(s & 0xFF));
            out.push_back(static_cast<uint8_t>((s >> 8) & 0xFF));
        }
    }
    return out;
}

// The layout's rate and bits must be those the samples are made and packed with, so both come from
// the same arguments here.
RaceSoundFile Wav(const std::string& name, const std::vector<double>& v, uint32_t rate, uint16_t bits) {
    WavLayout l;
    l.rate = rate;
    l.bits = bits;
    return {name, BuildWav(l, Pcm(v, bits))};
}

// A harmonic loop: partials of f below 2 kHz, falling 1/h, over whole periods.
std::vector<double> HarmonicLoop(double f, uint32_t rate, double seconds) {
    // The period is rounded to whole samples so that the end of the loop meets its start without a
    // click. At 61.6 Hz and 22050 Hz it is 358 samples; half a second needs 30.8 periods, so 31
    // are made, 11098 samples in all.
    const uint32_t period = static_cast<uint32_t>(std::lround(rate / f));
    const uint32_t periods = static_cast<uint32_t>(std::ceil(seconds * rate / period));
    const uint32_t n = period * periods;
    const double hz = static_cast<double>(rate) / period;
    std::vector<double> v(n, 0.0);
    double norm = 0.0;
    // The sum of the partials' weights bounds their peak, so dividing by it keeps the loop within
    // 0.7. f must lie above 0 and below 2000, or there is no partial to sum and norm stays zero.
    for (int h = 1; h * hz < 2000.0; ++h) norm += 1.0 / h;
    for (uint32_t i = 0; i < n; ++i) {
        double x = 0.0;
        for (int h = 1; h * hz < 2000.0; ++h) x += std::sin(2.0 * kPi * h * hz * i / rate) / h;
        v[i] = 0.7 * x / norm;
    }
    return v;
}

// Broadband noise with a sharp onset and a decay; lowpass mixes in the body.
std::vector<double> Burst(uint32_t rate, double seconds, double decay, double lowpass, uint32_t seed) {
    Noise noise{seed};
    const uint32_t n = static_cast<uint32_t>(seconds * rate);
    std::vector<double> v(n);
    double low = 0.0;
    for (uint32_t i = 0; i < n; ++i) {
        const double w = noise.Next();
        // A one-pole filter keeps the slow part of the noise. It comes out much quieter than its
        // input, hence the factor of 4 in the mix below.
        low += (w - low) * 0.05;
        // decay is the time in seconds after which the level has fallen to 1/e, about 37 percent.
        const double env = std::exp(-static_cast<double>(i) / rate / decay);
        v[i] = env * ((1.0 - lowpass) * w + lowpass * 4.0 * low) * 0.8;
    }
    return v;
}

// A voice: a gliding vowel-like tone with vibrato, fading in and out.
std::vector<double> Voice(uint32_t rate, double seconds, double f0, double f1, uint32_t seed) {
    Noise noise{seed};
    const uint32_t n = static_cast<uint32_t>(seconds * rate);
    std::vector<double> v(n);
    double phase = 0.0;
    for (uint32_t i = 0; i < n; ++i) {
        const double t = static_cast<double>(i) / n;
        const double f = f0 + (f1 - f0) * t + 6.0 * std::sin(2.0 * kPi * 5.5 * i / rate);
        // The phase is accumulated because the frequency changes with every sample; working it out
        // from i and the current f alone would bend the pitch.
        phase += 2.0 * kPi * f / rate;
        const double env = std::sin(kPi * t);
        v[i] = env * (0.5 * std::sin(phase) + 0.25 * std::sin(2 * phase) + 0.15 * std::sin(3 * phase) +
                      0.05 * noise.Next());
    }
    return v;
}

std::vector<double> Beep(uint32_t rate, double seconds, double f) {
    const uint32_t n = static_cast<uint32_t>(seconds * rate);
    std::vector<double> v(n);
    for (uint32_t i = 0; i < n; ++i) {
        // Full level up to the last eighth, then a straight fade that avoids a click. With 4410
        // samples the fade covers the last 551. Below 8 samples n / 8 is zero, but then the first
        // branch is always taken and nothing is divided by it.
        const double env = i < n - n / 8 ? 1.0 : static_cast<double>(n - i) / (n / 8);
        v[i] = 0.5 * env * std::sin(2.0 * kPi * f * i / rate);
    }
    return v;
}

// A crowd: many detuned voices under noise, looping.
std::vector<double> Crowd(uint32_t rate, double seconds, uint32_t seed) {
    Noise noise{seed};
    const uint32_t n = static_cast<uint32_t>(seconds * rate);
    std::vector<double> v(n);
    double low = 0.0;
    for (uint32_t i = 0; i < n; ++i) {
        low += (noise.Next() - low) * 0.1;
        double x = 2.0 * low;
        // Six steady tones from 220 to 405 Hz, 37 Hz apart; the added k starts each at a different
        // phase so that their peaks do not line up at the first sample.
        for (int k = 0; k < 6; ++k) x += 0.06 * std::sin(2.0 * kPi * (220.0 + 37.0 * k) * i / rate + k);
        v[i] = 0.6 * x;
    }
    return v;
}

// Chooses a generator by the slot's file name; rfind with position 0 is a prefix test. A name that
// no branch knows still gets a file, from the last one. The slot number feeds the seed and the
// pitch steps, so sounds of one kind differ from each other.
void AddBank(std::vector<RaceSoundFile>& out) {
    for (int32_t i = 0; i < EVENT_SOUND_SLOTS; ++i) {
        const std::string name = std::string("ColSounds\\") + GetEventSoundName(i);
        const std::string base = GetEventSoundName(i);
        const uint32_t seed = 1000u + static_cast<uint32_t>(i);
        if (base.rfind("crash node", 0) == 0) {
            out.push_back(Wav(name, Burst(22050, 0.6, 0.15, 0.2, seed), 22050, 16));
        } else if (base.rfind("bang", 0) == 0) {
            const bool small = base.find("small") != std::string::npos;
            // Small hits are the cheap ones: 11025 Hz, 8 bits.
            if (small) {
                out.push_back(Wav(name, Burst(11025, 0.25, 0.06, 0.5, seed), 11025, 8));
            } else {
                out.push_back(Wav(name, Burst(22050, 0.4, 0.1, 0.6, seed), 22050, 16));
            }
        } else if (base.rfind("land", 0) == 0) {
            out.push_back(Wav(name, Burst(22050, 0.3, base == "land big.wav" ? 0.12 : 0.05, 0.8, seed), 22050, 16));
        } else if (base.rfind("replay", 0) == 0 || base == "score.wav") {
            out.push_back(Wav(name, Beep(44100, base == "score.wav" ? 0.1 : 0.15, 880.0 + 110.0 * (i % 4)), 44100, 16));
        } else if (base == "car.wav" || base == "plane.wav" || base == "helicopter.wav" || base == "ufo.wav" ||
                   base == "ambulance.wav" || base == "balloon.wav") {
            out.push_back(Wav(name, HarmonicLoop(70.0 + 13.0 * (i % 7), 22050, 0.5), 22050, 16));
        } else if (base.rfind("surfs", 0) == 0 || base == "leaves.wav" || base == "brushtree.wav") {
            out.push_back(Wav(name, Burst(11025, 0.5, 0.3, 0.7, seed), 11025, 8));
        } else {
            // Animals.
            out.push_back(Wav(name, Voice(22050, 0.5, 300.0 + 40.0 * (i % 5), 200.0, seed), 22050, 16));
        }
    }
}

void AddEngines(std::vector<RaceSoundFile>& out) {
    for (int32_t c = 0; c < 3; ++c) {
        const std::string folder = GetBikeSoundFolder(c);
        for (int32_t i = 0; i < BIKE_ENGINE_SOUNDS; ++i) {
            const std::string file = GetBikeEngineSoundName(i);
            const std::string name = folder + file;
            if (file == "Skid.wav") {
                // A decay of 1e9 seconds leaves the envelope at practically 1 throughout, so the
                // skid is steady noise and not a hit.
                out.push_back(Wav(name, Burst(22050, 0.5, 1e9, 0.9, 77u + c), 22050, 16));
                continue;
            }
            int32_t slot = -1;
            // Character 8 is the digit right after "Constant", so '1' gives slot 0. Every name but
            // the skid must end up with a slot: at -1 the fundamental is 0, which HarmonicLoop
            // cannot use.
            if (file.rfind("Constant", 0) == 0) slot = file[8] - '1';
            if (file == "DecelerateWO.wav") slot = 4;
            if (file == "DecelerateWB.wav") slot = 5;
            if (file == "Tickover.wav") slot = 6;
            if (file == "Freerevs.wav") slot = 7;
            out.push_back(Wav(name, HarmonicLoop(EngineFundamentalHz(c, slot), kEngineLoopRate, 0.5), kEngineLoopRate, 16));
        }
    }
}

void AddPeople(std::vector<RaceSoundFile>& out) {
    for (int32_t i = 0; i < BIKE_CHEER_SOUNDS; ++i)
        out.push_back(Wav("IKYeehaa\\Success" + std::to_string(i + 1) + ".wav", Crowd(22050, 0.8, 300u + i), 22050, 16));
    // Pain voices glide down to 170 Hz, the first from 240, and get longer and higher with the
    // index.
    for (int32_t i = 0; i < PAIN_VOICES; ++i)
        out.push_back(Wav(GetPainVoiceName(i), Voice(22050, 0.35 + 0.03 * i, 240.0 + 9.0 * i, 170.0, 500u + i), 22050, 16));
    for (int32_t i = 0; i < CRASH_VOICES; ++i) {
        // A few long screams at 11025 Hz, 8 bits.
        const uint32_t rate = i % 3 == 0 ? 11025 : 22050;
        // The rate also decides the sample size: every third voice, from the first on, is 11025 Hz
        // with 8 bits.
        out.push_back(Wav(GetCrashVoiceName(i), Voice(rate, 0.7 + 0.05 * i, 420.0 + 15.0 * i, 600.0, 700u + i), rate,
                          rate == 11025 ? 8 : 16));
    }
}

}  // namespace

double EngineFundamentalHz(int32_t bikeClass, int32_t slot) {
    if (bikeClass < 0 || bikeClass > 2 || slot < 0 || slot > 7) return 0.0;
    const double nominal = kEngineHz[slot] * kClassScale[bikeClass];
    const double period = std::round(kEngineLoopRate / nominal);
    return kEngineLoopRate / period;
}

const std::vector<RaceSoundFile>& BuildRaceSounds() {
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid.
    static const std::vector<RaceSoundFile> files = [] {
        std::vector<RaceSoundFile> out;
        AddBank(out);
        AddEngines(out);
        AddPeople(out);
        return out;
    }();
    return files;
}

bool WriteRaceSoundFiles(const std::string& folder) {
    for (const RaceSoundFile& f : BuildRaceSounds()) {
        std::string path = folder;
        // An empty folder gets no slash, since that would turn the relative path into one from the
        // root.
        if (!path.empty() && path.back() != '/') path += '/';
        for (char ch : f.name) path += ch == '\\' ? '/' : ch;
        // Stops at the first failure; files written before it stay on disk.
        if (!WriteFileBytes(path, f.wav)) return false;
    }
    return true;
}

}  // namespace tools
