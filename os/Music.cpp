/*
 * Converts between a running count of 1/75 s frames and the packed minute/second/frame word.
 */
#include "os/Music.h"

namespace os {

uint32_t MsfFromFrames(uint64_t frames) {
    // Minutes have one byte, so longer positions are held at 255.
    const uint64_t minutes = frames / (60 * kMsfFramesPerSecond);
    const uint64_t seconds = frames / kMsfFramesPerSecond % 60;
    return Msf(static_cast<uint32_t>(minutes > 255 ? 255 : minutes), static_cast<uint32_t>(seconds),
               static_cast<uint32_t>(frames % kMsfFramesPerSecond));
}

uint64_t FramesFromMsf(uint32_t msf) {
    return ((msf & 0xFF) * uint64_t{60} + (msf >> 8 & 0xFF)) * kMsfFramesPerSecond + (msf >> 16 & 0xFF);
}

}  // namespace os
