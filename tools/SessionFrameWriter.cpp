/*
 * Produces named sample frames by filling one SessionFrame after another and encoding each at
 * once. Damaged samples follow, partly made from the bytes of earlier ones and partly written by
 * hand. JoinFramesWithLengths packs a list of frames into a single input.
 */
#include "tools/SessionFrameWriter.h"

#include "os/SessionFrames.h"

namespace tools {

std::vector<std::pair<std::string, std::vector<uint8_t>>> WriteSessionFrameSamples() {
    using os::FrameType;
    std::vector<std::pair<std::string, std::vector<uint8_t>>> out;
    // Encodes straight away, so f can be changed or reused for the next sample.
    auto add = [&](const std::string& name, const os::SessionFrame& f) { out.push_back({name, os::EncodeFrame(f)}); };
    os::SessionFrame f;
    f.type = FrameType::Join;
    f.guid[0] = 0x61;
    f.text = "secret";
    add("join", f);
    // Resetting the frame keeps fields of the last sample, such as the text or guid, out of the
    // next one.
    f = {};
    f.type = FrameType::Accept;
    f.players = {{1, "Hosty", std::vector<uint8_t>(57, 1)}, {2, "Joiner", std::vector<uint8_t>(57, 2)}};
    add("accept", f);
    f = {};
    f.type = FrameType::Refuse;
    f.reason = 2;
    add("refuse", f);
    f = {};
    f.type = FrameType::Create;
    f.a = 7;
    f.text = "Joiner";
    f.data = std::vector<uint8_t>(57, 0);
    add("create", f);
    f = {};
    f.type = FrameType::CreatedReply;
    f.a = 7;
    f.b = 3;
    add("created-reply", f);
    f = {};
    f.type = FrameType::Created;
    f.b = 3;
    f.text = "Joiner";
    f.data = std::vector<uint8_t>(57, 3);
    add("created", f);
    f = {};
    f.type = FrameType::Data;
    f.b = 3;
    f.data = std::vector<uint8_t>(57, 3);
    add("data", f);
    f = {};
    f.type = FrameType::Destroy;
    f.b = 3;
    add("destroy", f);
    f = {};
    f.type = FrameType::Message;
    f.a = 2;
    f.b = 0;
    f.data = {12, 161, 0, 0, 0, 0, 0, 0, 1, 2, 3, 4};
    add("message", f);
    // There is no reset before this one: it is the same message with its data grown to the largest
    // size.
    f.data = std::vector<uint8_t>(os::FRAME_MAX_DATA, 9);
    add("message-largest", f);
    f = {};
    f.type = FrameType::Query;
    f.guid[15] = 0x39;
    add("query", f);
    f = {};
    f.type = FrameType::Listing;
    f.a = 2;
    f.b = 8;
    f.reason = 1;
    f.port = 27910;
    f.text = "Race night";
    add("listing", f);
    // Short, mislabelled and over-long ones.
    std::vector<uint8_t> shortAccept = out[1].second;
    // Taken from index 1, the accept frame; these indices depend on the order of the add calls
    // above.
    shortAccept.resize(shortAccept.size() - 3);
    out.push_back({"accept-short", shortAccept});
    std::vector<uint8_t> mislabelled = out[4].second;
    // Index 4 is the created-reply frame. Its first byte is the type, so the body now stands under
    // the wrong one.
    mislabelled[0] = static_cast<uint8_t>(FrameType::Message);
    out.push_back({"mislabelled", mislabelled});
    // A count of 200 with no player after it.
    std::vector<uint8_t> tooMany = {static_cast<uint8_t>(FrameType::Accept), 200};
    out.push_back({"accept-count", tooMany});
    // The last two bytes give a length of 65535, but no data follows.
    std::vector<uint8_t> longData = {static_cast<uint8_t>(FrameType::Data), 3, 0, 0, 0, 0xFF, 0xFF};
    out.push_back({"data-length", longData});
    return out;
}

std::vector<uint8_t> JoinFramesWithLengths(const std::vector<std::vector<uint8_t>>& frames) {
    std::vector<uint8_t> out;
    for (const auto& f : frames) {
        // The length has 16 bits, so a frame must stay below 65536 bytes; 300 is written as 2C 01.
        out.push_back(static_cast<uint8_t>(f.size()));
        out.push_back(static_cast<uint8_t>(f.size() >> 8));
        out.insert(out.end(), f.begin(), f.end());
    }
    return out;
}

}  // namespace tools
