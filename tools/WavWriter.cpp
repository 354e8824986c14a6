/*
 * Assembles RIFF sound files and world sound records as byte vectors, with a sine generator to
 * fill them. FormatRecord lays down the 18-byte format record that both outputs share; BuildWav
 * frames it and the samples through BuildRiffChunk, while BuildWorldSoundRecord puts it straight
 * after its own header. Sample bytes are taken as given, so they must already match the layout's
 * bits and channels.
 */
#include "tools/WavWriter.h"

#include <cmath>

#include "tools/ByteWriter.h"

namespace tools {

namespace {

void FormatRecord(ByteWriter& w, const WavLayout& layout, uint16_t extraSize) {
    // For 16-bit stereo this is 16 / 8 * 2 = 4 bytes a frame, and at 22050 Hz the byte rate below
    // is 88200.
    const uint16_t blockAlign = static_cast<uint16_t>(layout.bits / 8 * layout.channels);
    w.U16(layout.formatTag);
    w.U16(layout.channels);
    w.U32(layout.rate);
    w.U32(layout.rate * blockAlign);
    w.U16(blockAlign);
    w.U16(layout.bits);
    w.U16(extraSize);
}

}  // namespace

std::vector<uint8_t> BuildRiffChunk(const char id[4], const std::vector<uint8_t>& body) {
    ByteWriter w;
    w.Tag(std::string_view(id, 4));
    w.U32(static_cast<uint32_t>(body.size()));
    w.Bytes(body);
    // The pad byte keeps the next chunk on an even offset and is not counted in the size written
    // above.
    if (body.size() & 1u) w.U8(0);
    return w.Data();
}

std::vector<uint8_t> BuildWav(const WavLayout& layout, const std::vector<uint8_t>& data, const std::vector<uint8_t>& before) {
    ByteWriter fmt;
    if (layout.formatTag == 1 && layout.extra.empty()) {
        // PCM files carry the 16-byte record without the extra-size word.
        ByteWriter full;
        FormatRecord(full, layout, 0);
        fmt.Bytes(full.Data().data(), 16);
    } else {
        FormatRecord(fmt, layout, static_cast<uint16_t>(layout.extra.size()));
        fmt.Bytes(layout.extra);
    }
    ByteWriter w;
    w.Tag("RIFF");
    w.U32(0);
    w.Tag("WAVE");
    w.Bytes(BuildRiffChunk("fmt ", fmt.Data()));
    w.Bytes(before);
    w.Bytes(BuildRiffChunk("data", data));
    // The total is known only now; the 8 leaves out the RIFF tag and the size word itself.
    w.PatchU32(4, static_cast<uint32_t>(w.Size() - 8));
    return w.Data();
}

bool WriteWavFile(const std::string& path, const WavLayout& layout, const std::vector<uint8_t>& data) {
    return WriteFileBytes(path, BuildWav(layout, data));
}

std::vector<uint8_t> ToneSamples(uint32_t frames, uint32_t rate, float hz, uint16_t bits, uint16_t channels,
                                 float amplitude) {
    ByteWriter w;
    for (uint32_t i = 0; i < frames; ++i) {
        // A rate of 0 is replaced by 1 to avoid dividing by zero.
        const double s = amplitude * std::sin(6.283185307179586 * hz * i / (rate ? rate : 1));
        for (uint16_t c = 0; c < channels; ++c) {
            if (bits == 8)
                w.U8(static_cast<uint8_t>(128 + static_cast<int>(s * 127.0)));
            else
                w.U16(static_cast<uint16_t>(static_cast<int16_t>(s * 32767.0)));
        }
    }
    return w.Data();
}

std::vector<uint8_t> BuildWorldSoundRecord(const std::string& name, const WavLayout& layout,
                                           const std::vector<uint8_t>& data, uint16_t extraSize) {
    ByteWriter w;
    std::string n = name.substr(0, 63);
    w.Bytes(n.data(), n.size());
    w.Pad(64 - n.size());
    w.U32(0);
    w.U32(0);
    w.U32(static_cast<uint32_t>(data.size()));
    w.U32(0);
    w.U32(0);
    FormatRecord(w, layout, extraSize);
    w.Bytes(data);
    return w.Data();
}

}  // namespace tools
