// Bytes from a peer into a message socket over an in-memory socket. Byte 0:
// low two bits pick a stream with a 1-, 2- or 4-byte prefix, or datagrams
// (each led by its length byte) for the numbered exchange's server side; bit 2
// reads message objects instead of raw bytes. Every receive must end, whatever
// the frames say.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "BoreaApi/QELEventLog.h"
#include "BoreaApi/TMsgSocket.h"
#include "tools/kit/MemorySocket.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool quiet = [] {
        QELEventLog::SetEnabled(false);
        return true;
    }();
    (void)quiet;
    if (size < 1) return 0;
    const uint8_t mode = data[0] & 3;
    const bool objects = (data[0] & 4) != 0;
    if (mode == 3) {
        tools::MemorySocket wire(2);
        QELAPI::TMsgSocket s(&wire, false, 0, 65535);
        size_t at = 1, count = 0;
        while (at < size) {
            const size_t n = std::min<size_t>(data[at], size - at - 1);
            wire.Feed(std::vector<uint8_t>(data + at + 1, data + at + 1 + n));
            at += 1 + n;
            ++count;
        }
        for (size_t i = 0; i < count; ++i) {
            uint16_t id = 0;
            if (objects) {
                std::unique_ptr<QELMsg::BaseMessage> m(s.ReliableRecvBaseMsg(&id, nullptr, 0, false, {}));
            } else {
                uint32_t n = 0;
                uint8_t* m = s.ReliableRecvRawMsg(&id, nullptr, &n, 0, false, {});
                if (m && id) s.ReliableSendRawMsg(id, n ? n : 1, n ? m : data, 0, false, false, {});
                delete[] m;
            }
        }
        return 0;
    }
    const uint8_t prefix = mode == 0 ? 1 : mode == 1 ? 2 : 4;
    tools::MemorySocket wire(1);
    QELAPI::TMsgSocket s(&wire, false, prefix, 65535);
    wire.Feed(std::vector<uint8_t>(data + 1, data + size));
    wire.FeedClose();
    for (size_t i = 0; i <= size; ++i) {
        QELAPI::TMsgSocket::RecvRawMsgResult last{};
        bool closed = false;
        if (objects) {
            std::unique_ptr<QELMsg::BaseMessage> m(s.RecvBaseMsg(nullptr, 0, false, {}));
            closed = !m && wire.GetNumBytesAvailable() == 0;
        } else {
            uint32_t n = 0;
            uint8_t* m = s.RecvRawMsg(nullptr, &n, 0, false, {});
            closed = !m && wire.GetNumBytesAvailable() == 0;
            delete[] m;
        }
        (void)last;
        if (closed || !wire.IsOpen()) break;
    }
    return 0;
}
