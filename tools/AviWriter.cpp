/*
 * Writes a complete AVI file in memory, with one uncompressed 24-bit video stream and any number
 * of 16-bit PCM sound streams, and supplies test pictures and tones to fill it. WriteAvi puts out
 * the headers, then interleaves each frame with the sound that belongs to it, and ends with an
 * index of the chunks. List sizes are not known in advance, so they are written as zero and
 * patched when the list closes. DrawNumberedBars has the parameters of a draw callback plus the
 * picture size, and makes each frame recognizable by its number.
 */
#include "tools/AviWriter.h"

#include "tools/ByteWriter.h"

#include <cmath>
#include <string>

namespace tools {

namespace {

constexpr uint32_t kIndexKeyFrame = 0x10;
constexpr uint32_t kAviHasIndex = 0x10;

// One entry for each chunk in the movie list, in file order. The offset is that of the chunk's
// header, not of its data.
struct IndexEntry {
    std::string id;
    uint32_t offset;
    uint32_t size;
};

// Returns the position of the size word, which EndList needs later. Lists nest, so an inner list
// must be closed before the one around it.
size_t BeginList(ByteWriter& w, const char* kind, const char* name) {
    w.Tag(kind);
    const size_t at = w.Size();
    w.U32(0);
    w.Tag(name);
    return at;
}

// The size covers everything after the size word, the list's name included. A list with nothing
// but its name gets 4.
void EndList(ByteWriter& w, size_t at) { w.PatchU32(at, static_cast<uint32_t>(w.Size() - at - 4)); }

// Rate divided by scale is the number of units per second. Video passes fps over 1; sound
// multiplies both by the block size, so the quotient is still the sample rate.
void StreamHeader(ByteWriter& w, const char* type, uint32_t scale, uint32_t rate, uint32_t length,
                  uint32_t bufferSize, uint32_t sampleSize, uint32_t width, uint32_t height) {
    w.Tag("strh");
    w.U32(56);
    w.Tag(type);
    w.U32(0);           // handler
    w.U32(0);           // flags
    w.U16(0);           // priority
    w.U16(0);           // language
    w.U32(0);           // initial frames
    w.U32(scale);
    w.U32(rate);
    w.U32(0);           // start
    w.U32(length);
    w.U32(bufferSize);
    w.U32(0xFFFFFFFFu); // quality
    w.U32(sampleSize);
    w.U16(0);
    w.U16(0);
    w.U16(static_cast<uint16_t>(width));
    w.U16(static_cast<uint16_t>(height));
}

// Two decimal digits and two letters, such as "01wb" for the first sound stream. Stream numbers
// must stay below 100 to give digits.
std::string StreamChunkId(uint32_t stream, const char* kind) {
    std::string id(4, '0');
    id[0] = static_cast<char>('0' + stream / 10);
    id[1] = static_cast<char>('0' + stream % 10);
    id[2] = kind[0];
    id[3] = kind[1];
    return id;
}

}  // namespace

std::vector<uint8_t> WriteAvi(const AviMovie& m) {
    // Rows are padded to a multiple of four bytes: a width of 5 needs 15 bytes and gets 16.
    const uint32_t rowBytes = (m.width * 3 + 3) & ~3u;
    const uint32_t frameBytes = rowBytes * m.height;
    ByteWriter w;
    w.Tag("RIFF");
    w.U32(0);
    w.Tag("AVI ");

    const size_t hdrl = BeginList(w, "LIST", "hdrl");
    w.Tag("avih");
    w.U32(56);
    w.U32(m.fps ? 1000000u / m.fps : 0);
    w.U32(frameBytes * m.fps);
    w.U32(0);
    w.U32(kAviHasIndex);
    w.U32(m.frames);
    w.U32(0);
    w.U32(static_cast<uint32_t>(1 + m.sounds.size()));
    w.U32(frameBytes);
    w.U32(m.width);
    w.U32(m.height);
    w.Pad(16);

    const size_t videoList = BeginList(w, "LIST", "strl");
    StreamHeader(w, "vids", 1, m.fps, m.frames, frameBytes, 0, m.width, m.height);
    w.Tag("strf");
    w.U32(40);
    // The first 40 is the chunk size; this one is the bitmap header's own size field.
    w.U32(40);
    w.U32(m.width);
    w.U32(m.height);  // positive: rows stored bottom first
    w.U16(1);
    w.U16(24);
    w.U32(0);         // uncompressed
    w.U32(frameBytes);
    w.U32(0);
    w.U32(0);
    w.U32(0);
    w.U32(0);
    EndList(w, videoList);

    for (const AviSound& s : m.sounds) {
        // Bytes for one sample of all channels, 4 for stereo. The channel count must not be zero,
        // as sample counts are divided by it.
        const uint16_t align = static_cast<uint16_t>(s.channels * 2);
        const size_t list = BeginList(w, "LIST", "strl");
        StreamHeader(w, "auds", align, s.rate * align, static_cast<uint32_t>(s.samples.size() / s.channels),
                     s.rate * align, align, 0, 0);
        w.Tag("strf");
        w.U32(16);
        w.U16(1);
        w.U16(s.channels);
        w.U32(s.rate);
        w.U32(s.rate * align);
        w.U16(align);
        w.U16(16);
        EndList(w, list);
    }
    EndList(w, hdrl);

    std::vector<IndexEntry> index;
    const size_t movi = BeginList(w, "LIST", "movi");
    const size_t moviStart = movi + 4;  // index offsets count from the list's name
    std::vector<uint32_t> pixels(static_cast<size_t>(m.width) * m.height);
    // Starts zeroed, and the frame loop writes only pixel bytes, so the padding at the end of each
    // row stays zero.
    std::vector<uint8_t> frame(frameBytes);
    std::vector<size_t> soundAt(m.sounds.size(), 0);
    for (uint32_t f = 0; f < m.frames; ++f) {
        // Each frame starts out black, so a draw callback need not cover the whole picture and
        // nothing remains from the frame before.
        std::fill(pixels.begin(), pixels.end(), 0u);
        if (m.draw) m.draw(f, pixels.data());
        for (uint32_t y = 0; y < m.height; ++y) {
            // The callback draws with the top row first, while the file wants the bottom row
            // first, so row y goes to height - 1 - y.
            uint8_t* row = frame.data() + static_cast<size_t>(m.height - 1 - y) * rowBytes;
            for (uint32_t x = 0; x < m.width; ++x) {
                const uint32_t p = pixels[static_cast<size_t>(y) * m.width + x];
                // Pixels hold red in bits 16 to 23; the file stores blue, green, red.
                row[x * 3] = static_cast<uint8_t>(p);
                row[x * 3 + 1] = static_cast<uint8_t>(p >> 8);
                row[x * 3 + 2] = static_cast<uint8_t>(p >> 16);
            }
        }
        // The offset is taken before the tag is written, so it points at the chunk header. Frame
        // sizes are multiples of 4 and sound sizes multiples of 2, so no pad byte is needed
        // between chunks.
        index.push_back({StreamChunkId(0, "db"), static_cast<uint32_t>(w.Size() - moviStart), frameBytes});
        w.Tag(index.back().id);
        w.U32(frameBytes);
        w.Bytes(frame);
        // The sound up to the end of this frame, so each stream stays in step.
        for (size_t i = 0; i < m.sounds.size(); ++i) {
            const AviSound& s = m.sounds[i];
            const size_t totalFrames = s.samples.size() / s.channels;
            // Counted from the start of the movie, so rounding does not build up: at 44100 Hz and
            // 24 fps the first two frames end at 1837 and 3675. The product is formed in 64 bits
            // to avoid overflow. With sounds present, fps must not be zero.
            size_t until = static_cast<size_t>(static_cast<uint64_t>(f + 1) * s.rate / m.fps);
            // The last frame takes all remaining samples, even when the sound runs longer than the
            // picture.
            if (f + 1 == m.frames || until > totalFrames) until = totalFrames;
            // A sound that has run out adds no empty chunk and no index entry.
            if (until <= soundAt[i]) continue;
            const uint32_t bytes = static_cast<uint32_t>((until - soundAt[i]) * s.channels * 2);
            index.push_back({StreamChunkId(static_cast<uint32_t>(i + 1), "wb"),
                             static_cast<uint32_t>(w.Size() - moviStart), bytes});
            w.Tag(index.back().id);
            w.U32(bytes);
            for (size_t n = soundAt[i] * s.channels; n < until * s.channels; ++n)
                w.U16(static_cast<uint16_t>(s.samples[n]));
            soundAt[i] = until;
        }
    }
    EndList(w, movi);

    w.Tag("idx1");
    w.U32(static_cast<uint32_t>(index.size() * 16));
    for (const IndexEntry& e : index) {
        w.Tag(e.id);
        w.U32(kIndexKeyFrame);
        w.U32(e.offset);
        w.U32(e.size);
    }
    w.PatchU32(4, static_cast<uint32_t>(w.Size() - 8));
    return std::move(w.Data());
}

// Every channel gets the same value. The amplitude is a fraction of full scale and must stay
// within 1 for the result to fit 16 bits.
std::vector<int16_t> ToneSamples16(uint32_t frames, uint32_t rate, uint16_t channels, double hz, double amplitude) {
    std::vector<int16_t> out(static_cast<size_t>(frames) * channels);
    const double pi = 3.14159265358979323846;
    for (uint32_t n = 0; n < frames; ++n) {
        const auto v = static_cast<int16_t>(std::lround(std::sin(2.0 * pi * hz * n / rate) * amplitude * 32767.0));
        for (uint16_t c = 0; c < channels; ++c) out[static_cast<size_t>(n) * channels + c] = v;
    }
    return out;
}

uint32_t NumberedBarColour(uint32_t bar) {
    static const uint32_t colours[8] = {0xFFFFFF, 0xFFFF00, 0x00FFFF, 0x00FF00,
                                        0xFF00FF, 0xFF0000, 0x0000FF, 0x202020};
    return colours[bar % 8];
}

// Eight equal vertical bars fill the picture; at a width of 320 the second starts at x = 40. The
// frame number goes over them in white on a black box in the top left corner, clipped at the
// picture's edges.
void DrawNumberedBars(uint32_t frame, uint32_t width, uint32_t height, uint32_t* pixels) {
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x)
            pixels[static_cast<size_t>(y) * width + x] = NumberedBarColour(x * 8 / width);
    // 3 x 5 digit shapes, one bit per cell, rows top first.
    static const uint16_t digits[10] = {0x7B6F, 0x2492, 0x73E7, 0x73CF, 0x5BC9,
                                        0x79CF, 0x79EF, 0x7249, 0x7BEF, 0x7BCF};
    const uint32_t cell = height >= 240 ? 8 : 2;
    const std::string text = std::to_string(frame);
    // Each digit takes three cells and a one-cell gap, with one more cell as the left margin. Two
    // digits with 8-pixel cells need 2 * 4 * 8 + 8 = 72 pixels.
    const uint32_t boxW = static_cast<uint32_t>(text.size()) * 4 * cell + cell;
    const uint32_t boxH = 7 * cell;
    for (uint32_t y = 0; y < boxH && y < height; ++y)
        for (uint32_t x = 0; x < boxW && x < width; ++x) pixels[static_cast<size_t>(y) * width + x] = 0x000000;
    for (size_t d = 0; d < text.size(); ++d) {
        const uint16_t shape = digits[text[d] - '0'];
        for (uint32_t r = 0; r < 5; ++r)
            for (uint32_t c = 0; c < 3; ++c) {
                // Bit 14 is the top left cell and bit 0 the bottom right one. 0x2492 is 010 five
                // times over, a single middle column for the digit 1.
                if (!(shape >> (14 - (r * 3 + c)) & 1)) continue;
                const uint32_t x0 = cell + static_cast<uint32_t>(d) * 4 * cell + c * cell, y0 = cell + r * cell;
                for (uint32_t y = y0; y < y0 + cell && y < height; ++y)
                    for (uint32_t x = x0; x < x0 + cell && x < width; ++x)
                        pixels[static_cast<size_t>(y) * width + x] = 0xFFFFFF;
            }
    }
}

// The bytes are returned exactly as listed. None of the list helpers above touches them, so no
// size in them is computed or patched.
std::vector<uint8_t> AviClaimingAHugeTable() {
    return {
        0x52, 0x49, 0x46, 0x46, 0x6c, 0x97, 0x05, 0x00, 0x41, 0x56, 0x49, 0x20, 0x4c, 0x49, 0x53, 0x54,
        0x24, 0x01, 0x00, 0x5b, 0x49, 0x4e, 0x46, 0x4f, 0x52, 0x4d, 0x41, 0x54, 0x49, 0x4f, 0x4e, 0x5d,
        0x6a, 0x04, 0x01, 0x00, 0x00, 0x1c, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x00, 0x00,
        0x1e, 0x00, 0x00, 0x12, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
        0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x4c, 0x49,
        0x53, 0x54, 0x74, 0x00, 0x00, 0x00, 0x00, 0x73, 0x00, 0xff, 0xff, 0x00, 0xff, 0xff, 0x00, 0xff,
        0xff, 0x00, 0xff, 0xff, 0x00, 0xff, 0xff, 0x00, 0xff, 0xff, 0x00, 0xff, 0xff, 0xff, 0xff, 0x00,
        0xff, 0xff, 0x00, 0xff, 0xff    };
}

}  // namespace tools
