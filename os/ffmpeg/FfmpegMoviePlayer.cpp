/*
 * Plays movies that lie as slices inside a larger file, feeding FFmpeg through custom read and
 * seek callbacks. Opening checks the video stream, then decodes one whole sound stream into memory
 * through a second demuxer and gives it to the audio device as a sample. The caller then decodes a
 * frame, copies it out and steps on; the first step starts the clock and the sound, and the
 * sound's cursor sets the pace until it ends. Frames are read from the file as they are needed, so
 * the file, the clock and the audio device in use must outlive the movie.
 */
#include "os/ffmpeg/FfmpegMoviePlayer.h"

#include "os/Audio.h"
#include "os/Clock.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/mem.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <mutex>
#include <vector>

namespace os {

// These are FFmpeg's own names, split by commas. A new kind of movie needs its demuxer here and
// its decoders in the list below, or opening it fails.
const char* const kMovieFormatWhitelist = "bink,avi";
const char* const kMovieCodecWhitelist =
    "binkvideo,binkaudio_rdft,binkaudio_dct,rawvideo,pcm_s16le,pcm_u8";

namespace {

constexpr int kIoBufferSize = 32 * 1024;
// A movie's header may claim any frame count or size, and the demuxers size
// their tables from it: no single allocation of a movie may pass this (a
// 640 x 480 movie's largest buffer is a few megabytes).
constexpr size_t kMaxMovieAllocation = 64u << 20;
// A damaged movie may give nothing but errors; it ends after this many in a row.
constexpr int kMaxDecodeErrors = 64;

// Reads the slice with pread, so the file's own position and buffer stay as
// the archive's owner left them.
struct SliceReader {
    MovieSlice slice;
    // Counted from the start of the slice, not of the file; Read and Seek keep it between 0 and
    // the slice's size.
    int64_t position = 0;

    // Clips each request to what is left of the slice, so a demuxer can't run on into the next
    // entry of the archive. With offset 4096, size 100 and position 90, a request for 32768 bytes
    // reads 10 bytes at file offset 4186.
    static int Read(void* opaque, uint8_t* buffer, int size) {
        auto* self = static_cast<SliceReader*>(opaque);
        const int64_t left = static_cast<int64_t>(self->slice.size) - self->position;
        if (left <= 0) return AVERROR_EOF;
        const size_t want = static_cast<size_t>(std::min<int64_t>(size, left));
        const ssize_t got = pread(fileno(self->slice.file), buffer, want,
                                  static_cast<off_t>(self->slice.offset + static_cast<uint64_t>(self->position)));
        if (got < 0) return AVERROR(errno);
        // The file itself ends before the slice does; FFmpeg wants its own end code here, not a
        // count of 0.
        if (got == 0) return AVERROR_EOF;
        self->position += got;
        return static_cast<int>(got);
    }

    // Only moves the position; the next Read does the file access. In a slice of 1000 bytes,
    // SEEK_END with -16 gives 984.
    static int64_t Seek(void* opaque, int64_t offset, int whence) {
        auto* self = static_cast<SliceReader*>(opaque);
        const int64_t size = static_cast<int64_t>(self->slice.size);
        int64_t target = 0;
        // FFmpeg may add the force flag to any mode, so it is masked off before the comparison.
        // AVSEEK_SIZE asks for the length and must leave the position alone.
        switch (whence & ~AVSEEK_FORCE) {
        case AVSEEK_SIZE: return size;
        case SEEK_SET: target = offset; break;
        case SEEK_CUR: target = self->position + offset; break;
        case SEEK_END: target = size + offset; break;
        default: return AVERROR(EINVAL);
        }
        // A target equal to the size is allowed: it is the end of the slice, where the next Read
        // reports the end of the file.
        if (target < 0 || target > size) return AVERROR(EINVAL);
        self->position = target;
        return target;
    }
};

// One demuxer over the slice, admitting only the whitelisted formats.
struct Demuxer {
    // FFmpeg holds the address of this member as its callback argument, so a Demuxer must stay
    // where it is once opened.
    SliceReader reader;
    AVIOContext* io = nullptr;
    AVFormatContext* format = nullptr;

    // The format context uses the IO context, so it closes first. The buffer is freed through io
    // because FFmpeg may have replaced the one that Open allocated.
    ~Demuxer() {
        if (format) avformat_close_input(&format);
        if (io) {
            av_freep(&io->buffer);
            avio_context_free(&io);
        }
    }

    // May fail at any step and leave the members partly set; the destructor copes with each such
    // state. Call it once per object, since it overwrites the pointers without freeing them.
    bool Open(const MovieSlice& slice) {
        static std::once_flag capped;
        // The cap holds for the whole process, not for this demuxer, so setting it once is enough.
        std::call_once(capped, [] { av_max_alloc(kMaxMovieAllocation); });
        reader.slice = slice;
        auto* buffer = static_cast<uint8_t*>(av_malloc(kIoBufferSize));
        if (!buffer) return false;
        // The 0 makes the context read-only, which is why there is no write callback. Until this
        // call succeeds the buffer is still ours to free.
        io = avio_alloc_context(buffer, kIoBufferSize, 0, &reader, &SliceReader::Read, nullptr, &SliceReader::Seek);
        if (!io) {
            av_free(buffer);
            return false;
        }
        format = avformat_alloc_context();
        if (!format) return false;
        format->pb = io;
        // With this flag, closing the format leaves pb alone, and the destructor frees it.
        format->flags |= AVFMT_FLAG_CUSTOM_IO;
        // The format context frees these strings itself, so it needs heap copies and not the
        // constants.
        format->format_whitelist = av_strdup(kMovieFormatWhitelist);
        format->codec_whitelist = av_strdup(kMovieCodecWhitelist);
        if (avformat_open_input(&format, nullptr, nullptr, nullptr) < 0) {
            format = nullptr;  // freed by the failed open
            return false;
        }
        return avformat_find_stream_info(format, nullptr) >= 0;
    }
};

// Returns an opened decoder that the caller must free, or null. The whitelist goes in as an option
// so that it is in force when avcodec_open2 checks the codec.
AVCodecContext* OpenDecoder(const AVStream* stream) {
    const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
    if (!codec) return nullptr;
    AVCodecContext* context = avcodec_alloc_context3(codec);
    if (!context) return nullptr;
    AVDictionary* options = nullptr;
    av_dict_set(&options, "codec_whitelist", kMovieCodecWhitelist, 0);
    const bool ok = avcodec_parameters_to_context(context, stream->codecpar) >= 0 &&
                    avcodec_open2(context, codec, &options) >= 0;
    av_dict_free(&options);
    // Also sets the pointer to null, so the return below reports the failure.
    if (!ok) avcodec_free_context(&context);
    return context;
}

// Decodes one sound stream of the slice whole, as interleaved 16-bit PCM of
// at most two channels at the stream's own rate.
bool DecodeSound(const MovieSlice& slice, int streamOrdinal, std::vector<uint8_t>& pcm, AudioFormat& format) {
    Demuxer demuxer;
    if (!demuxer.Open(slice)) return false;
    int index = -1;
    int ordinal = 0;
    for (unsigned i = 0; i < demuxer.format->nb_streams; ++i) {
        if (demuxer.format->streams[i]->codecpar->codec_type != AVMEDIA_TYPE_AUDIO) continue;
        // The ordinal counts sound streams alone: with streams video, sound, sound, ordinal 1
        // picks stream index 2.
        if (ordinal++ == streamOrdinal) index = static_cast<int>(i);
    }
    if (index < 0) return false;
    AVStream* stream = demuxer.format->streams[index];
    AVCodecContext* decoder = OpenDecoder(stream);
    if (!decoder) return false;
    // Sound with more than two channels is mixed down to stereo by the resampler; the rate stays
    // the same on both sides.
    const int channels = std::clamp(decoder->ch_layout.nb_channels, 1, 2);
    const int rate = decoder->sample_rate;
    SwrContext* resampler = nullptr;
    AVChannelLayout outLayout;
    av_channel_layout_default(&outLayout, channels);
    bool ok = rate > 0 && rate <= 192000 &&
              swr_alloc_set_opts2(&resampler, &outLayout, AV_SAMPLE_FMT_S16, rate, &decoder->ch_layout,
                                  decoder->sample_fmt, rate, 0, nullptr) >= 0 &&
              swr_init(resampler) >= 0;
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    ok = ok && packet && frame;
    int errors = 0;
    auto drain = [&] {
        while (avcodec_receive_frame(decoder, frame) >= 0) {
            // This is an upper bound, so the vector grows by it first and is trimmed to the real
            // count afterwards. For 960 stereo samples that is 960 * 2 * 2 = 3840 bytes.
            const int room = swr_get_out_samples(resampler, frame->nb_samples);
            if (room <= 0) continue;
            const size_t at = pcm.size();
            pcm.resize(at + static_cast<size_t>(room) * channels * 2);
            uint8_t* out = pcm.data() + at;
            const int got = swr_convert(resampler, &out, room, const_cast<const uint8_t**>(frame->extended_data),
                                        frame->nb_samples);
            // A failed conversion returns a negative count; taking it as 0 drops the block and
            // keeps the sound decoded so far.
            pcm.resize(at + static_cast<size_t>(std::max(got, 0)) * channels * 2);
        }
    };
    // The test of ok comes first, so a failed setup skips the loop and falls through to the shared
    // cleanup.
    while (ok && av_read_frame(demuxer.format, packet) >= 0) {
        if (packet->stream_index == index) {
            if (avcodec_send_packet(decoder, packet) < 0) {
                if (++errors > kMaxDecodeErrors) ok = false;
            } else {
                errors = 0;
                // Emptying the decoder after each packet leaves it ready to accept the next one.
                drain();
            }
        }
        av_packet_unref(packet);
    }
    if (ok) {
        // A null packet marks the end of the input and makes the decoder give up the frames it
        // still holds.
        avcodec_send_packet(decoder, nullptr);
        drain();
    }
    av_frame_free(&frame);
    av_packet_free(&packet);
    swr_free(&resampler);
    avcodec_free_context(&decoder);
    format = AudioFormat{static_cast<uint32_t>(rate), 16, static_cast<uint16_t>(channels)};
    return ok && !pcm.empty();
}

class FfmpegMovie final : public Movie {
public:
    ~FfmpegMovie() override {
        // The voice plays from the sample, so it goes first. The demuxer is a member and is
        // destroyed after this body, once the decoder is gone.
        if (audio_ && voice_) audio_->DestroyVoice(voice_);
        if (audio_ && sample_) audio_->DestroySample(sample_);
        sws_freeContext(scaler_);
        av_frame_free(&frame_);
        av_packet_free(&packet_);
        avcodec_free_context(&decoder_);
    }

    bool Open(const MovieSlice& slice, uint32_t soundTrack, AudioDevice* audio, Clock* clock) {
        clock_ = clock ? clock : &systemClock_;
        if (!slice.file || slice.size == 0 || !demuxer_.Open(slice)) return false;
        const int index = av_find_best_stream(demuxer_.format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
        if (index < 0) return false;
        videoIndex_ = index;
        AVStream* stream = demuxer_.format->streams[index];
        // Packets of the other streams are dropped by the demuxer, as the sound is read separately
        // by DecodeSound.
        for (unsigned i = 0; i < demuxer_.format->nb_streams; ++i)
            if (static_cast<int>(i) != index) demuxer_.format->streams[i]->discard = AVDISCARD_ALL;
        const int width = stream->codecpar->width;
        const int height = stream->codecpar->height;
        if (width <= 0 || height <= 0 || width > static_cast<int>(kMovieMaxSide) ||
            height > static_cast<int>(kMovieMaxSide))
            return false;
        width_ = static_cast<uint32_t>(width);
        height_ = static_cast<uint32_t>(height);
        AVRational rate = stream->avg_frame_rate.num > 0 ? stream->avg_frame_rate : stream->r_frame_rate;
        if (rate.num <= 0 || rate.den <= 0 || av_q2d(rate) > 1000.0 || av_q2d(rate) < 0.1) return false;
        frameRate_ = rate;
        int64_t frames = stream->nb_frames;
        // Without a stored count, the length is worked out from the duration: 2000 units of 1/1000
        // s at 15 frames a second give 30 frames.
        if (frames <= 0 && stream->duration > 0)
            frames = av_rescale_q(stream->duration, stream->time_base, av_inv_q(rate));
        if (frames <= 0 || frames > 10'000'000) return false;
        frameCount_ = static_cast<uint32_t>(frames);
        decoder_ = OpenDecoder(stream);
        packet_ = av_packet_alloc();
        frame_ = av_frame_alloc();
        if (!decoder_ || !packet_ || !frame_) return false;

        // Sound is optional: if no track decodes or no voice can be made, the movie still opens
        // and runs by the clock.
        if (audio && audio->IsOpen()) {
            std::vector<uint8_t> pcm;
            AudioFormat format;
            // Track n is the n-th sound stream; 0, or one the movie lacks, the first.
            bool sound = soundTrack > 1 && DecodeSound(slice, static_cast<int>(soundTrack) - 1, pcm, format);
            if (!sound) {
                // A failed attempt may have left part of its sound behind, which would otherwise
                // play before the first track.
                pcm.clear();
                sound = DecodeSound(slice, 0, pcm, format);
            }
            if (sound) {
                sample_ = audio->CreateSample(format, pcm.data(), pcm.size());
                voice_ = sample_ ? audio->CreateVoice(sample_, false) : 0;
                if (voice_) {
                    // Set only once there is a voice, so the cleanup of a lone sample below has to
                    // use the parameter.
                    audio_ = audio;
                    soundBytesPerSecond_ = static_cast<uint64_t>(format.rate) * format.channels * 2;
                } else if (sample_) {
                    audio->DestroySample(sample_);
                    sample_ = 0;
                }
            }
        }
        return true;
    }

    uint32_t Width() const override { return width_; }
    uint32_t Height() const override { return height_; }
    uint32_t FrameCount() const override { return frameCount_; }
    uint32_t CurrentFrame() const override { return current_; }

    // Takes a waiting frame if the decoder has one, and otherwise feeds it packets until one comes
    // out. It does not advance the frame number; NextFrame does.
    bool DecodeFrame() override {
        if (current_ > frameCount_) return false;
        int errors = 0;
        for (;;) {
            const int received = avcodec_receive_frame(decoder_, frame_);
            if (received >= 0) return true;
            if (received == AVERROR_EOF) return false;
            if (received != AVERROR(EAGAIN) && ++errors > kMaxDecodeErrors) return false;
            // After the end has been signalled there is nothing more to feed, so looping again
            // could not help.
            if (flushed_) return false;
            if (av_read_frame(demuxer_.format, packet_) < 0) {
                avcodec_send_packet(decoder_, nullptr);
                flushed_ = true;
                continue;
            }
            if (packet_->stream_index == videoIndex_ && avcodec_send_packet(decoder_, packet_) < 0 &&
                ++errors > kMaxDecodeErrors) {
                av_packet_unref(packet_);
                return false;
            }
            av_packet_unref(packet_);
        }
    }

    // Frame numbers start at 1 and stop at frameCount_ + 1, which means finished: a movie of 100
    // frames ends at 101.
    void NextFrame() override {
        if (!started_) {
            started_ = true;
            startMs_ = clock_->NowMs();
            if (voice_ && !paused_) audio_->Play(voice_, false);
        }
        if (current_ <= frameCount_) ++current_;
    }

    void CopyToBuffer(uint32_t* pixels, uint32_t pitch, uint32_t width, uint32_t height) override {
        if (!pixels || frame_->width <= 0 || frame_->height <= 0 || width == 0 || height == 0) return;
        if (pitch < width * 4) return;
        // Reuses the scaler while sizes and format stay the same, and otherwise frees it and makes
        // another, so the result must replace the old pointer.
        scaler_ = sws_getCachedContext(scaler_, frame_->width, frame_->height,
                                       static_cast<AVPixelFormat>(frame_->format), static_cast<int>(width),
                                       static_cast<int>(height), AV_PIX_FMT_BGRA, SWS_BILINEAR, nullptr, nullptr,
                                       nullptr);
        if (!scaler_) return;
        uint8_t* planes[4] = {reinterpret_cast<uint8_t*>(pixels), nullptr, nullptr, nullptr};
        int pitches[4] = {static_cast<int>(pitch), 0, 0, 0};
        sws_scale(scaler_, frame_->data, frame_->linesize, 0, frame_->height, planes, pitches);
    }

    uint32_t MsUntilDue() override {
        if (!started_ || current_ > frameCount_) return 0;
        // Frame 1 is due at 0 ms; at 15 frames a second frame 16 is due at 15 * 1000 / 15 = 1000
        // ms.
        const uint64_t due = av_rescale(static_cast<int64_t>(current_ - 1) * 1000, frameRate_.den, frameRate_.num);
        const uint64_t elapsed = ElapsedMs();
        return due > elapsed ? static_cast<uint32_t>(std::min<uint64_t>(due - elapsed, UINT32_MAX)) : 0;
    }

    void Pause(bool paused) override {
        if (paused == paused_) return;
        paused_ = paused;
        if (paused) {
            pausedAtMs_ = clock_->NowMs();
            if (voice_ && started_) audio_->Stop(voice_);
        } else {
            // The qualified name is needed because the member ElapsedMs hides the free function.
            pausedTotalMs_ += os::ElapsedMs(pausedAtMs_, clock_->NowMs());
            if (voice_ && started_ && !soundEnded_) audio_->Play(voice_, false);
        }
    }

private:
    // Time into the movie: the sound's position while it plays, the clock
    // (less the pauses) before and after.
    uint64_t ElapsedMs() {
        const uint32_t now = paused_ ? pausedAtMs_ : clock_->NowMs();
        const uint64_t byClock = os::ElapsedMs(startMs_, now) - pausedTotalMs_;
        if (voice_ && !soundEnded_) {
            if (audio_->IsPlaying(voice_) || paused_) {
                // The cursor is in bytes: at 44100 Hz stereo, 88200 bytes of 176400 a second are
                // 500 ms.
                const uint64_t bySound = audio_->GetCursor(voice_) * uint64_t{1000} / soundBytesPerSecond_;
                soundMs_ = bySound;
                soundClockMs_ = byClock;
                return bySound;
            }
            soundEnded_ = true;
        }
        // Carries on from the last sound position without a jump: if the sound stood at 9980 ms
        // when the clock said 10000, a clock of 10100 gives 10080.
        if (soundEnded_) return soundMs_ + (byClock - soundClockMs_);
        return byClock;
    }

    SystemClock systemClock_;
    Clock* clock_ = nullptr;
    Demuxer demuxer_;
    int videoIndex_ = -1;
    AVCodecContext* decoder_ = nullptr;
    AVPacket* packet_ = nullptr;
    AVFrame* frame_ = nullptr;
    SwsContext* scaler_ = nullptr;
    AVRational frameRate_{15, 1};
    uint32_t width_ = 0, height_ = 0, frameCount_ = 0, current_ = 1;
    bool flushed_ = false;
    bool started_ = false;
    bool paused_ = false;
    uint32_t startMs_ = 0, pausedAtMs_ = 0;
    uint64_t pausedTotalMs_ = 0;
    AudioDevice* audio_ = nullptr;
    AudioSampleId sample_ = 0;
    AudioVoiceId voice_ = 0;
    uint64_t soundBytesPerSecond_ = 1;
    bool soundEnded_ = false;
    uint64_t soundMs_ = 0, soundClockMs_ = 0;
};

}  // namespace

std::unique_ptr<Movie> FfmpegMoviePlayer::Open(const MovieSlice& slice, uint32_t soundTrack, AudioDevice* audio,
                                               Clock* clock) {
    // This level applies to FFmpeg in the whole process.
    av_log_set_level(AV_LOG_ERROR);
    auto movie = std::make_unique<FfmpegMovie>();
    if (!movie->Open(slice, soundTrack, audio, clock)) return nullptr;
    return movie;
}

}  // namespace os
