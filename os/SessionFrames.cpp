/*
 * Turns a SessionFrame into bytes and back. A frame is one type byte followed by just the fields
 * that type uses, with numbers written low byte first and texts and data led by their length.
 * EncodeFrame appends through the Put helpers, which cut what is too long; DecodeFrame takes the
 * fields in the same order through a Reader, which refuses oversized data instead. The two
 * switches must change together, since nothing in the bytes names a field.
 */
#include "os/SessionFrames.h"

#include <algorithm>

namespace os {
namespace {

void Put8(std::vector<uint8_t>& out, uint32_t v) { out.push_back(static_cast<uint8_t>(v)); }
// 0x1234 goes out as 34 12. Put32 uses this twice, so it is low byte first as well.
void Put16(std::vector<uint8_t>& out, uint32_t v) {
    Put8(out, v);
    Put8(out, v >> 8);
}
void Put32(std::vector<uint8_t>& out, uint32_t v) {
    Put16(out, v);
    Put16(out, v >> 16);
}
// Byte by byte: GCC 12 misreads a range insert into the one-byte vector that follows the type.
void PutBytes(std::vector<uint8_t>& out, const uint8_t* bytes, size_t n) {
    for (size_t i = 0; i < n; ++i) out.push_back(bytes[i]);
}
void PutText(std::vector<uint8_t>& out, const std::string& s) {
    // The length has one byte, so longer text is cut at 255 bytes; uncut, a length of 256 would go
    // out as 0.
    const size_t n = std::min(s.size(), FRAME_MAX_TEXT);
    Put8(out, static_cast<uint32_t>(n));
    out.insert(out.end(), s.begin(), s.begin() + static_cast<std::ptrdiff_t>(n));
}
void PutData(std::vector<uint8_t>& out, const std::vector<uint8_t>& d) {
    // Data past 512 bytes is cut without a sign to the caller. A block of 300 bytes is led by 2C
    // 01.
    const size_t n = std::min(d.size(), FRAME_MAX_DATA);
    Put16(out, static_cast<uint32_t>(n));
    out.insert(out.end(), d.begin(), d.begin() + static_cast<std::ptrdiff_t>(n));
}

// Walks the frame without reading past its end. A failed read clears ok, and no later read sets it
// again, so DecodeFrame can read field after field and check once at the end.
struct Reader {
    const uint8_t* p;
    size_t left;
    bool ok = true;
    uint32_t U8() {
        if (left < 1) return ok = false, 0;
        --left;
        return *p++;
    }
    uint32_t U16() { return U8() | (U8() << 8); }
    uint32_t U32() { return U16() | (U16() << 16); }
    void Bytes(uint8_t* out, size_t n) {
        if (left < n) {
            ok = false;
            return;
        }
        std::copy(p, p + n, out);
        p += n;
        left -= n;
    }
    std::string Text() {
        const size_t n = U8();
        if (!ok || left < n) return ok = false, std::string();
        std::string s(reinterpret_cast<const char*>(p), n);
        p += n;
        left -= n;
        return s;
    }
    std::vector<uint8_t> Data() {
        const size_t n = U16();
        if (!ok || n > FRAME_MAX_DATA || left < n) return ok = false, std::vector<uint8_t>();
        std::vector<uint8_t> d(p, p + n);
        p += n;
        left -= n;
        return d;
    }
};

}  // namespace

std::vector<uint8_t> EncodeFrame(const SessionFrame& f) {
    std::vector<uint8_t> out;
    Put8(out, static_cast<uint8_t>(f.type));
    switch (f.type) {
    case FrameType::Join:
        PutBytes(out, f.guid.data(), f.guid.size());
        PutText(out, f.text);
        break;
    case FrameType::Accept: {
        // At most 16 players of up to 774 bytes each (4 + 1 + 255 + 2 + 512) go out, so the
        // largest Accept is 12386 bytes.
        const size_t n = std::min(f.players.size(), FRAME_MAX_PLAYERS);
        Put8(out, static_cast<uint32_t>(n));
        for (size_t i = 0; i < n; ++i) {
            Put32(out, f.players[i].id);
            PutText(out, f.players[i].name);
            PutData(out, f.players[i].data);
        }
        break;
    }
    case FrameType::Refuse: Put8(out, f.reason); break;
    case FrameType::Create:
        Put32(out, f.a);
        PutText(out, f.text);
        PutData(out, f.data);
        break;
    case FrameType::CreatedReply:
        Put32(out, f.a);
        Put32(out, f.b);
        break;
    case FrameType::Created:
        Put32(out, f.b);
        PutText(out, f.text);
        PutData(out, f.data);
        break;
    case FrameType::Data:
        Put32(out, f.b);
        PutData(out, f.data);
        break;
    case FrameType::Destroy: Put32(out, f.b); break;
    case FrameType::Message:
        Put32(out, f.a);
        Put32(out, f.b);
        PutData(out, f.data);
        break;
    case FrameType::Query: PutBytes(out, f.guid.data(), f.guid.size()); break;
    case FrameType::Listing:
        PutBytes(out, f.guid.data(), f.guid.size());
        Put8(out, f.a);
        Put8(out, f.b);
        Put8(out, f.reason);
        Put16(out, f.port);
        PutText(out, f.text);
        break;
    }
    return out;
}

// On false *f may be partly filled, so use it after true only. It is reset before decoding, so
// fields the type does not carry hold their defaults.
bool DecodeFrame(const uint8_t* bytes, size_t size, SessionFrame* f) {
    if (!bytes || size < 1 || !f) return false;
    Reader r{bytes + 1, size - 1};
    *f = SessionFrame();
    f->type = static_cast<FrameType>(bytes[0]);
    switch (f->type) {
    case FrameType::Join:
        r.Bytes(f->guid.data(), f->guid.size());
        f->text = r.Text();
        break;
    case FrameType::Accept: {
        const size_t n = r.U8();
        if (n > FRAME_MAX_PLAYERS) return false;
        // Without the test of ok, a frame cut short would go on adding empty players up to n.
        for (size_t i = 0; i < n && r.ok; ++i) {
            FramePlayer p;
            p.id = r.U32();
            p.name = r.Text();
            p.data = r.Data();
            f->players.push_back(std::move(p));
        }
        break;
    }
    case FrameType::Refuse: f->reason = static_cast<uint8_t>(r.U8()); break;
    case FrameType::Create:
        f->a = r.U32();
        f->text = r.Text();
        f->data = r.Data();
        break;
    case FrameType::CreatedReply:
        f->a = r.U32();
        f->b = r.U32();
        break;
    case FrameType::Created:
        f->b = r.U32();
        f->text = r.Text();
        f->data = r.Data();
        break;
    case FrameType::Data:
        f->b = r.U32();
        f->data = r.Data();
        break;
    case FrameType::Destroy: f->b = r.U32(); break;
    case FrameType::Message:
        f->a = r.U32();
        f->b = r.U32();
        f->data = r.Data();
        break;
    case FrameType::Query: r.Bytes(f->guid.data(), f->guid.size()); break;
    case FrameType::Listing:
        r.Bytes(f->guid.data(), f->guid.size());
        f->a = r.U8();
        f->b = r.U8();
        f->reason = static_cast<uint8_t>(r.U8());
        f->port = static_cast<uint16_t>(r.U16());
        f->text = r.Text();
        break;
    default: return false;
    }
    // Leftover bytes refuse the frame too: a Destroy is 5 bytes, so one of 6 ends with left at 1.
    return r.ok && r.left == 0;
}

}  // namespace os
