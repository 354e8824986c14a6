/*
 * Stands in for a real movie player by computing frame numbers, colours and due times from a
 * description instead of decoding anything. Opening looks the description up by slice offset and
 * hands it to a movie that shares the player's log. The movie's time starts at the first NextFrame
 * and is read from the clock given at open.
 */
#include "os/MoviePlayerFake.h"

#include "os/Clock.h"

namespace os {

namespace {

class FakeMovie final : public Movie {
public:
    FakeMovie(const FakeMovieDesc& desc, Clock* clock, std::shared_ptr<std::vector<std::string>> log)
        : desc_(desc), clock_(clock), log_(std::move(log)) {}

    uint32_t Width() const override { return desc_.width; }
    uint32_t Height() const override { return desc_.height; }
    uint32_t FrameCount() const override { return desc_.frames; }
    uint32_t CurrentFrame() const override { return current_; }

    // A failed decode is logged too but leaves decoded_ alone: with badFrame 3, decoding frame 3
    // returns false and a later copy still paints frame 2.
    bool DecodeFrame() override {
        Log("Decode(" + std::to_string(current_) + ")@" + std::to_string(Elapsed()));
        if (current_ > desc_.frames || current_ == desc_.badFrame) return false;
        decoded_ = current_;
        return true;
    }
    void NextFrame() override {
        if (!started_) {
            started_ = true;
            startMs_ = clock_ ? clock_->NowMs() : 0;
        }
        // Stops at frames + 1, the value that means the last frame is behind.
        if (current_ <= desc_.frames) ++current_;
    }
    void CopyToBuffer(uint32_t* pixels, uint32_t pitch, uint32_t width, uint32_t height) override {
        Log("Copy(" + std::to_string(decoded_) + ")");
        for (uint32_t y = 0; y < height && y < desc_.height; ++y) {
            // The pitch counts bytes and the pointer steps by pixels of 4 bytes, hence the
            // division.
            uint32_t* row = pixels + static_cast<size_t>(y) * (pitch / 4);
            for (uint32_t x = 0; x < width && x < desc_.width; ++x) row[x] = RecordingMoviePlayer::FrameColour(decoded_);
        }
    }
    uint32_t MsUntilDue() override {
        if (!started_ || current_ > desc_.frames) return 0;
        // Frame 1 is due at the start. With frameMs 100, frame 3 is due at 200 ms, so at 150 ms
        // the answer is 50.
        const uint64_t due = static_cast<uint64_t>(current_ - 1) * desc_.frameMs;
        const uint64_t now = Elapsed();
        return due > now ? static_cast<uint32_t>(due - now) : 0;
    }
    void Pause(bool paused) override {
        if (paused == paused_) return;
        Log(paused ? "Pause" : "Resume");
        if (paused) {
            pausedAt_ = clock_ ? clock_->NowMs() : 0;
        } else if (clock_) {
            // A pause from 1000 to 1400 adds 400 ms, which Elapsed then leaves out.
            pausedTotal_ += clock_->NowMs() - pausedAt_;
        }
        paused_ = paused;
    }

private:
    uint64_t Elapsed() const {
        if (!started_ || !clock_) return 0;
        // While paused the time stands still at the moment the pause began.
        const uint32_t now = paused_ ? pausedAt_ : clock_->NowMs();
        return now - startMs_ - pausedTotal_;
    }
    void Log(std::string line) { log_->push_back(std::move(line)); }

    FakeMovieDesc desc_;
    Clock* clock_;
    std::shared_ptr<std::vector<std::string>> log_;
    uint32_t current_ = 1, decoded_ = 0;
    bool started_ = false, paused_ = false;
    uint32_t startMs_ = 0, pausedAt_ = 0, pausedTotal_ = 0;
};

}  // namespace

std::unique_ptr<Movie> RecordingMoviePlayer::Open(const MovieSlice& slice, uint32_t soundTrack, AudioDevice* audio,
                                                  Clock* clock) {
    // The request is recorded before any check, so refused opens can be seen as well.
    lastSoundTrack = soundTrack;
    lastAudio = audio;
    auto found = movies.find(slice.offset);
    log->push_back("Open(" + std::to_string(slice.offset) + "," + std::to_string(soundTrack) + ")");
    if (found == movies.end()) return nullptr;
    const FakeMovieDesc& d = found->second;
    if (d.width == 0 || d.height == 0 || d.width > kMovieMaxSide || d.height > kMovieMaxSide || d.frames == 0)
        return nullptr;
    return std::make_unique<FakeMovie>(d, clock, log);
}

}  // namespace os
