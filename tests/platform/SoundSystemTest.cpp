/*
 * Runs the sound system against a recording audio device, so that voices, samples, commits and the
 * log can be read back as plain fields. Most tests make sounds through Rig, change them with calls
 * such as Play, Stop or SetPosition, call Update and then look at the voice or at the list the
 * sound is filed in. Update is the step that ranks the sounds by loudness key, hands out the
 * limited voices and takes them back. Tests that need a certain device, a failing one or none
 * build the SoundSystem by hand. Config is global, so a changed setting has to be put back.
 */
#include "platform/SoundSystem.h"

#include <gtest/gtest.h>

#include "base/ConfigRecord.h"
#include "tests/platform/SoundTestSupport.h"

using soundtest::CameraAt;
using soundtest::Rig;

// The table shows how a code splits into hex digits. The first picks the rate, the third 16 bits
// (1) or 8 bits (2), the last stereo (1) or mono (2): 0x2012 is 33075 Hz, 16 bits, mono, so 2
// bytes a block and 66150 bytes a second. A digit outside its range makes the whole code invalid.
TEST(SoundSystem, FormatCodes) {
    struct Case {
        uint32_t code;
        int32_t result;
        // The defaults let the rows of refused codes stop after the result.
        uint32_t rate = 0;
        uint16_t bits = 0, channels = 0, blockAlign = 0;
        uint32_t bytesPerSecond = 0;
    };
    const Case cases[] = {
        {0x3011, 0, 22050, 16, 2, 4, 88200}, {0x4022, 0, 11025, 8, 1, 1, 11025}, {0x1011, 0, 44100, 16, 2, 4, 176400},
        {0x2012, 0, 33075, 16, 1, 2, 66150}, {0x5011, SOUND_ERR_INVALID},        {0x0011, SOUND_ERR_INVALID},
        {0x3031, SOUND_ERR_INVALID},         {0x3013, SOUND_ERR_INVALID},        {0x3010, SOUND_ERR_INVALID},
    };
    for (const Case& c : cases) {
        WaveFormat f;
        ASSERT_EQ(DecodeSoundFormat(c.code, &f), c.result) << std::hex << c.code;
        if (c.result != 0) continue;
        EXPECT_EQ(f.formatTag, WAVE_FORMAT_PCM);
        EXPECT_EQ(f.samplesPerSec, c.rate);
        EXPECT_EQ(f.bitsPerSample, c.bits);
        EXPECT_EQ(f.channels, c.channels);
        EXPECT_EQ(f.blockAlign, c.blockAlign);
        EXPECT_EQ(f.avgBytesPerSec, c.bytesPerSecond);
    }
}

TEST(SoundSystem, StartFindsTheDeviceByIdAndOpensItAtTheFormat) {
    os::RecordingAudioDevice device;
    const os::AudioDeviceId speakers = os::AudioDeviceIdFromName("Speakers");
    const os::AudioDeviceId broken = os::AudioDeviceIdFromName("Broken");
    device.devices.push_back({"Speakers", speakers});
    device.devices.push_back({"Broken", broken});
    // The device list is complete before the system is built on it, since the count below is read
    // without any Start.
    device.unopenable.push_back(broken);
    SoundSystem sys(&device);
    // The device that cannot be opened is left out; the default comes first.
    ASSERT_EQ(sys.GetDeviceCount(), 2);
    // Entry 0 carries no id of its own; a null id passed to Start selects it.
    EXPECT_FALSE(sys.GetDevice(0)->hasGuid);
    EXPECT_STREQ(sys.GetDevice(1)->description, "Speakers");
    EXPECT_EQ(sys.GetDevice(2), nullptr);
    EXPECT_EQ(sys.GetDevice(-1), nullptr);

    // Naming a device that was left out is an error and does not fall back to the default. Neither
    // this nor the bad format below may leave the device open.
    EXPECT_EQ(sys.Start(nullptr, broken.data(), 0x3011, 0), SOUND_ERR_INVALID);
    EXPECT_EQ(sys.Start(nullptr, nullptr, 0x5011, 0), SOUND_ERR_INVALID);
    EXPECT_FALSE(device.open);
    ASSERT_EQ(sys.Start(nullptr, speakers.data(), 0x3011, 1), 0);
    EXPECT_TRUE(device.open);
    EXPECT_EQ(device.openedId, speakers);
    EXPECT_EQ(device.mixFormat.rate, 22050u);
    EXPECT_EQ(device.mixFormat.bits, 16);
    EXPECT_EQ(device.mixFormat.channels, 2);
    EXPECT_EQ(sys.voiceLimit, SOUND_VOICES_3D);
    EXPECT_TRUE(sys.hasListener);
    // Distance attenuation is the update's job, not the mixer's.
    EXPECT_EQ(device.rolloff, 0.0f);
    EXPECT_EQ(device.doppler, 0.0f);

    // The all-zero id names the default device too.
    const uint8_t zero[16] = {};
    // Start is called on a system that is already running: the device, the format, the voice limit
    // and the listener all have to follow the new call.
    ASSERT_EQ(sys.Start(nullptr, zero, 0x4022, 0), 0);
    EXPECT_TRUE(os::IsDefaultAudioDeviceId(device.openedId));
    EXPECT_EQ(sys.voiceLimit, SOUND_VOICES_2D);
    EXPECT_FALSE(sys.hasListener);
}

TEST(SoundSystem, WithoutDevicesStartFailsAndSoundsAreRefused) {
    os::RecordingAudioDevice device;
    // A value-initialised id means the default device. As no other device is listed, nothing is
    // left to open.
    device.unopenable.push_back(os::AudioDeviceId{});
    SoundSystem sys(&device);
    EXPECT_EQ(sys.GetDeviceCount(), 0);
    EXPECT_EQ(sys.Start(nullptr, nullptr, 0x3011, 1), SOUND_ERR_INVALID);
    SoundObject s(&sys, 0);
    SoundDescription d = soundtest::Description(1, 16, 22050, 10);
    std::vector<uint8_t> bytes(d.dataSize);
    // Sounds can still be built on a system that has not started. Loading samples and duplicating
    // report failure, while Update has nothing to do and returns 0.
    EXPECT_EQ(s.SetSampleData(d, bytes.data()), -1);
    EXPECT_EQ(s.Duplicate(0), nullptr);
    EXPECT_EQ(sys.Update(), 0);

    // A null device is accepted by the constructor and reported only by Start.
    SoundSystem none(nullptr);
    EXPECT_EQ(none.Start(nullptr, nullptr, 0x3011, 0), SOUND_ERR_INVALID);
}

// Attenuation of one sound heard alone (no 3D), min distance 20, max 200.
TEST(SoundSystem, AttenuationByDistance) {
    // The expected volumes fit one rule: the sound's volume times 0.3, faded towards -3000 in step
    // with the squared distance between min and max. At (142, 6) the step is (20200 - 400) /
    // (40000 - 400) = 0.5, so 0 becomes -1500 and -1000 becomes -300 - 0.5 * 2700 = -1650.
    struct Case {
        const char* what;
        Vec3 position;
        int32_t volume;
        int32_t priority;
        bool heard;
        int32_t bufferVolume;
        // The key ranks sounds for voices. It is the buffer volume plus 20 for each step of
        // priority, so priority 3 lifts -300 to -240 without making the sound itself louder.
        int32_t key;
    };
    // 142^2 + 6^2 = 20200: halfway between 20^2 and 200^2.
    const Case cases[] = {
        {"at the listener, full", {0, 0, 0}, 0, 0, true, 0, 0},
        {"within min, -1000", {0, 10, 0}, -1000, 0, true, -300, -300},
        {"at min exactly", {0, 20, 0}, -1000, 0, true, -300, -300},
        {"halfway, full", {142, 6, 0}, 0, 0, true, -1500, -1500},
        {"halfway, -1000 fades from its own volume", {142, 6, 0}, -1000, 0, true, -1650, -1650},
        {"exactly at max", {0, 200, 0}, 0, 0, false, 0, SOUND_SILENT_KEY},
        {"beyond max", {0, 0, 250}, 0, 0, false, 0, SOUND_SILENT_KEY},
        {"too quiet", {0, 0, 0}, -5001, 0, false, 0, SOUND_SILENT_KEY},
        {"priority raises the key", {0, 10, 0}, -1000, 3, true, -300, -240},
    };
    for (const Case& c : cases) {
        // A new rig for each row keeps the sound alone, so that no other sound can take its voice.
        Rig rig;
        SoundObject* s = rig.Make(c.priority);
        ASSERT_NE(s, nullptr);
        s->SetPosition(c.position);
        s->SetVolume(c.volume);
        s->Play(0);
        ASSERT_EQ(rig.system.Update(), 0);
        EXPECT_EQ(rig.Heard(s), c.heard) << c.what;
        EXPECT_EQ(s->loudnessKey, c.key) << c.what;
        // A sound that is not heard may have no voice at all, and then VoiceOf returns null.
        if (c.heard) {
            EXPECT_EQ(rig.VoiceOf(s)->volume, c.bufferVolume) << c.what;
        }
    }
}

TEST(SoundSystem, AQuietSoundNeverGetsLouderAsItMovesAway) {
    Rig rig;
    SoundObject* s = rig.Make();
    s->SetVolume(-2000);
    s->Play(1);
    int32_t last = 0;
    // The last step is 196, still inside the max distance of 200, so the sound has to stay audible
    // throughout. Equal volumes are allowed because nothing fades within the min distance.
    for (float y = 0; y < 200; y += 7) {
        s->SetPosition({0, y, 0});
        rig.system.Update();
        ASSERT_TRUE(rig.Heard(s)) << y;
        EXPECT_LE(rig.VoiceOf(s)->volume, last) << y;
        last = rig.VoiceOf(s)->volume;
    }
}

TEST(SoundSystem, PanOf2DSoundsAndReverseStereo) {
    Rig rig;
    SoundObject* right = rig.Make();
    SoundObject* left = rig.Make();
    SoundObject* here = rig.Make();
    right->SetPosition({50, 0, 0});
    left->SetPosition({-50, 0, 0});
    here->SetPosition({0, 0, 0});  // at the listener: no direction, centred
    for (SoundObject* s : {right, left, here}) s->Play(1);
    rig.system.Update();
    // The camera sits at the origin with +x to its right, so x = 50 is fully right and x = -50
    // fully left. The margin of 5 allows for rounding.
    EXPECT_NEAR(rig.VoiceOf(right)->pan, 10000, 5);
    EXPECT_NEAR(rig.VoiceOf(left)->pan, -10000, 5);
    EXPECT_EQ(rig.VoiceOf(here)->pan, 0);
    EXPECT_EQ(rig.VoiceOf(here)->volume, 0);

    Config.reverseStereo = 1;
    rig.system.Update();
    // Put back straight after the one update that needs it, or later tests would hear their sides
    // swapped.
    Config.reverseStereo = 0;
    EXPECT_NEAR(rig.VoiceOf(right)->pan, -10000, 5);
    EXPECT_NEAR(rig.VoiceOf(left)->pan, 10000, 5);
}

TEST(SoundSystem, ThreeDSoundsArePlacedAndTheListenerFollowsTheCamera) {
    Rig rig(1);
    SoundObject* s = rig.Make();
    s->SetPosition({5, 60, 2});
    s->SetDistances(10, 100);
    s->Play(1);
    Matrix4 cam = CameraAt(1, 2, 3);
    // Turned a quarter to the left: right is +y, forward -x, up z.
    cam.m[0] = 0, cam.m[1] = 1, cam.m[4] = -1, cam.m[5] = 0;
    rig.system.SetListenerMatrix(&cam);
    // Counted from here because making the rig may already have committed. However many values one
    // update changes, it commits them once.
    const int before = rig.device.commits;
    ASSERT_EQ(rig.system.Update(), 0);
    EXPECT_EQ(rig.device.commits, before + 1);
    const auto* v = rig.VoiceOf(s);
    ASSERT_TRUE(v && v->positional && v->playing);
    EXPECT_EQ(v->position[0], 5.0f);
    EXPECT_EQ(v->position[1], 60.0f);
    EXPECT_EQ(v->minDistance, 10.0f);
    EXPECT_EQ(v->maxDistance, 100.0f);
    EXPECT_EQ(rig.device.listenerPosition[0], 1.0f);
    EXPECT_EQ(rig.device.listenerPosition[2], 3.0f);
    // The listener's front is the second row of the camera matrix and its up vector the third,
    // both passed on unchanged.
    const float at[3] = {-1, 0, 0}, up[3] = {0, 0, 1};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(rig.device.listenerAt[i], at[i]);
        EXPECT_EQ(rig.device.listenerUp[i], up[i]);
    }
}

// A new sound starts with a stop counter above zero. The first update brings it to 0 and files the
// sound as idle without ever starting its voice.
TEST(SoundSystem, ANewSoundIsFiledIdleByItsFirstUpdate) {
    Rig rig;
    SoundObject* s = rig.Make();
    EXPECT_EQ(s->stopCounter, SOUND_INITIAL_STOP_COUNTER);
    rig.system.Update();
    EXPECT_EQ(s->stopCounter, 0);
    EXPECT_EQ(s->stateList, &rig.system.idleSounds);
    EXPECT_FALSE(rig.Heard(s));
}

TEST(SoundSystem, PlayRequestsAndStops) {
    Rig rig;
    SoundObject* s = rig.Make();
    // Works off the initial stop counter first, so that the steps below begin with a sound that is
    // plainly idle.
    rig.system.Update();

    // Play then Stop before the frame ends: stays stopped.
    s->Play(0);
    s->Stop();
    rig.system.Update();
    EXPECT_FALSE(rig.Heard(s));
    EXPECT_EQ(s->IsPlaying(0), 0);

    s->Play(1);
    rig.system.Update();
    EXPECT_TRUE(rig.Heard(s));
    EXPECT_EQ(s->stateList, &rig.system.audibleSounds);
    // Play on a playing looping sound keeps it playing, without a restart.
    const size_t logged = rig.device.log.size();
    s->Play(1);
    rig.system.Update();
    EXPECT_TRUE(rig.Heard(s));
    // rfind with position 0 can only match at the start of the entry, which makes it a prefix test
    // for "play".
    for (size_t i = logged; i < rig.device.log.size(); ++i) EXPECT_EQ(rig.device.log[i].rfind("play", 0), std::string::npos);

    // A second Stop must not upset the first: after two updates the sound is idle and both its
    // playing and loop flags are cleared.
    s->Stop();
    s->Stop();
    rig.system.Update();
    rig.system.Update();
    EXPECT_FALSE(rig.Heard(s));
    EXPECT_EQ(s->stateList, &rig.system.idleSounds);
    EXPECT_EQ(s->playing, 0);
    EXPECT_EQ(s->loop, 0);
}

TEST(SoundSystem, AFinishedSoundGoesIdleAndStaysThere) {
    Rig rig;
    SoundObject* s = rig.Make();
    s->Play(0);
    rig.system.Update();
    ASSERT_TRUE(rig.Heard(s));
    // The device ends the voice by itself, with no Stop call, so Update has to notice it and clear
    // the playing flag. The update after that must not start the sound again.
    rig.device.FinishVoice(s->buffer);
    rig.system.Update();
    EXPECT_EQ(s->playing, 0);
    EXPECT_EQ(s->stateList, &rig.system.idleSounds);
    rig.system.Update();
    EXPECT_FALSE(rig.Heard(s));
}

TEST(SoundSystem, ThirteenSoundsTheQuietestStopsAndALoopComesBack) {
    Rig rig;
    std::vector<SoundObject*> loud;
    for (int i = 0; i < 12; ++i) {
        SoundObject* s = rig.Make();
        // Volumes run from 0 down to -1100, so the last sound has the lowest key and is the one to
        // give way to a newcomer at full volume.
        s->SetVolume(-100 * i);
        s->Play(1);
        loud.push_back(s);
    }
    rig.system.Update();
    for (SoundObject* s : loud) EXPECT_TRUE(rig.Heard(s));

    SoundObject* quietest = loud.back();
    SoundObject* newcomer = rig.Make();
    newcomer->Play(1);
    rig.system.Update();
    EXPECT_TRUE(rig.Heard(newcomer));
    EXPECT_FALSE(rig.Heard(quietest));
    // restart marks a loop that lost its voice but is still wanted. It goes back to 0 once the
    // sound has a voice again.
    EXPECT_EQ(quietest->restart, 1);
    EXPECT_EQ(quietest->playing, 1);  // still wanted: it loops
    EXPECT_EQ(rig.device.PlayingVoices().size(), 12u);

    // It keeps waiting while every voice is taken...
    rig.system.Update();
    EXPECT_FALSE(rig.Heard(quietest));
    // ...and comes back when one frees up.
    loud[0]->Stop();
    rig.system.Update();
    EXPECT_TRUE(rig.Heard(quietest));
    EXPECT_EQ(quietest->restart, 0);
    EXPECT_EQ(rig.device.PlayingVoices().size(), 12u);
}

TEST(SoundSystem, ThreeDModeHasEightVoices) {
    Rig rig(1);
    for (int i = 0; i < 10; ++i) rig.Make()->Play(1);
    rig.system.Update();
    EXPECT_EQ(rig.device.PlayingVoices().size(), 8u);
    // The candidate list is cut to the voice limit as well, so the two sounds left over do not
    // appear in it.
    EXPECT_EQ(rig.system.Candidates().size(), 8u);
}

TEST(SoundSystem, EqualLoudnessKeepsListOrderBeforeTheLast) {
    Rig rig;
    // The audible list holds this frame's sounds oldest first.
    SoundObject* x = rig.Make();
    SoundObject* y = rig.Make();
    SoundObject* z = rig.Make();
    SoundObject* w = rig.Make();
    SoundObject* v = rig.Make();
    x->SetVolume(-100);
    for (SoundObject* s : {y, z, w}) s->SetVolume(-200);
    v->SetVolume(0);
    for (SoundObject* s : {x, y, z, w, v}) s->Play(1);
    rig.system.Update();
    // The order fits taking the sounds in list order and putting an equal one just before the last
    // entry: x, y becomes x, z, y, then x, z, w, y, and v goes to the front. The first of the
    // equals therefore ends up last.
    const std::vector<SoundObject*> expected = {v, x, z, w, y};
    EXPECT_EQ(rig.system.Candidates(), expected);
}

// Follows from the tie rule above: each later equal goes in before the first sound, which slides
// to place thirteen, one past the twelve voices.
TEST(SoundSystem, ThirteenEqualSoundsLeaveOutTheFirstInTheList) {
    Rig rig;
    std::vector<SoundObject*> all;
    for (int i = 0; i < 13; ++i) {
        all.push_back(rig.Make());
        all.back()->Play(1);
    }
    rig.system.Update();
    EXPECT_FALSE(rig.Heard(all[0]));
    for (int i = 1; i < 13; ++i) EXPECT_TRUE(rig.Heard(all[i])) << i;
}

TEST(SoundSystem, OutOfRangeLoopStopsAndReturnsWhenNear) {
    Rig rig;
    SoundObject* s = rig.Make();
    s->Play(1);
    rig.system.Update();
    ASSERT_TRUE(rig.Heard(s));
    // 500 is past the max distance of 200. The loop gives up its voice but stays wanted, so coming
    // back to 50 is enough to resume it without another Play.
    s->SetPosition({0, 500, 0});
    rig.system.Update();
    EXPECT_FALSE(rig.Heard(s));
    rig.system.Update();
    EXPECT_FALSE(rig.Heard(s));
    s->SetPosition({0, 50, 0});
    rig.system.Update();
    EXPECT_TRUE(rig.Heard(s));
}

TEST(SoundSystem, AStoppedSoundDoesNotComeBackOnItsOwn) {
    Rig rig;
    std::vector<SoundObject*> loud;
    for (int i = 0; i < 12; ++i) loud.push_back(rig.Make());
    for (SoundObject* s : loud) s->Play(1);
    SoundObject* quiet = rig.Make();
    quiet->SetVolume(-3000);
    quiet->Play(1);
    rig.system.Update();
    rig.system.Update();
    ASSERT_FALSE(rig.Heard(quiet));  // left out, waiting to return
    // Stop has to cancel the wait for a voice too, although the sound has no playing voice to
    // stop.
    quiet->Stop();
    rig.system.Update();
    // Two voices are freed, so a lack of voices cannot be what keeps the quiet sound silent.
    loud[0]->Stop();
    loud[1]->Stop();
    rig.system.Update();
    rig.system.Update();
    EXPECT_FALSE(rig.Heard(quiet));
}

TEST(SoundSystem, SwitchingThreeDRemakesVoicesAndLoopsGoOn) {
    Rig rig;
    SoundObject* loopSound = rig.Make();
    SoundObject* once = rig.Make();
    loopSound->SetFrequency(30000);
    loopSound->Play(1);
    once->Play(0);
    rig.system.Update();
    // The rig is already in 2D mode, so asking for 2D again is refused.
    EXPECT_EQ(rig.system.RecreatePrimaryBuffer(0), -1);
    ASSERT_EQ(rig.system.RecreatePrimaryBuffer(1), 0);
    // The switch drops the voices at once, and the next update makes new ones. Position mode,
    // frequency and looping are then restored from the sound, while the one-shot is not started
    // again.
    EXPECT_EQ(loopSound->buffer, 0u);
    EXPECT_EQ(rig.system.voiceLimit, SOUND_VOICES_3D);
    rig.system.Update();
    ASSERT_NE(loopSound->buffer, 0u);
    EXPECT_TRUE(rig.Heard(loopSound));
    EXPECT_TRUE(rig.VoiceOf(loopSound)->positional);
    EXPECT_EQ(rig.VoiceOf(loopSound)->frequency, 30000u);
    EXPECT_FALSE(rig.Heard(once));
    // The samples were kept: one per sound.
    EXPECT_EQ(rig.device.samples.size(), 2u);
}

TEST(SoundSystem, ALostDeviceIsReplacedByTheDefaultAndLoopsGoOn) {
    os::RecordingAudioDevice device;
    const os::AudioDeviceId usb = os::AudioDeviceIdFromName("USB headset");
    device.devices.push_back({"USB headset", usb});
    SoundSystem sys(&device);
    ASSERT_EQ(sys.Start(nullptr, usb.data(), 0x3011, 0), 0);
    Matrix4 camera = CameraAt(0, 0, 0);
    sys.SetListenerMatrix(&camera);
    // The sounds are plain allocations here, not owned by a rig, so the test deletes them itself
    // while sys still exists.
    auto make = [&](int32_t loop) {
        auto* s = new SoundObject(&sys, 0);
        SoundDescription d = soundtest::Description(1, 16, 22050, 100);
        std::vector<uint8_t> bytes(d.dataSize, 3);
        EXPECT_EQ(s->SetSampleData(d, bytes.data()), 0);
        s->SetFrequency(12345);
        s->Play(loop);
        return s;
    };
    BuildMathTables();
    SoundObject* engine = make(1);
    SoundObject* bang = make(0);
    // The duplicate shares the sample of the first engine, so three sounds need only two device
    // samples. The checks after the device change rely on this.
    SoundObject* engine2 = engine->Duplicate(0);
    engine2->Play(1);
    sys.Update();
    ASSERT_EQ(device.PlayingVoices().size(), 3u);

    // Unplugged, and the default will not open at first: silent, no crash.
    device.lost = true;
    device.openResult = os::AUDIO_ERR_NO_DEVICE;
    EXPECT_EQ(sys.Update(), 0);
    EXPECT_FALSE(device.open);
    EXPECT_FALSE(sys.started);
    // Handles of the lost device mean nothing to the next one, so both the voice and the sample
    // handle are cleared.
    EXPECT_EQ(engine->buffer, 0u);
    EXPECT_EQ(engine->sample->deviceSample, 0u);
    for (int i = 0; i < 50; ++i) sys.Update();
    EXPECT_FALSE(device.open);

    // The default device comes up at a later try.
    device.openResult = os::AUDIO_OK;
    // The number of tries is bounded, so a system that never reopens the device fails the next
    // check and does not hang the test.
    for (int i = 0; i < 300 && !device.open; ++i) sys.Update();
    ASSERT_TRUE(device.open);
    EXPECT_TRUE(os::IsDefaultAudioDeviceId(device.openedId));
    sys.Update();
    ASSERT_NE(engine->buffer, 0u);
    EXPECT_EQ(device.samples.size(), 2u);  // the engines share theirs again
    EXPECT_EQ(device.FindVoice(engine->buffer)->sample, device.FindVoice(engine2->buffer)->sample);
    EXPECT_TRUE(device.FindVoice(engine->buffer)->playing);
    EXPECT_TRUE(device.FindVoice(engine2->buffer)->playing);
    EXPECT_EQ(device.FindVoice(engine->buffer)->frequency, 12345u);
    // The one-shot gets a voice on the new device as well, but an idle one.
    EXPECT_FALSE(device.FindVoice(bang->buffer)->playing);  // a one-shot is over
    delete engine2;
    delete bang;
    delete engine;
}
