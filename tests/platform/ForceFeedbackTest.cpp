/*
 * Drives a force feedback device against a scripted input source whose haptic log records starts,
 * updates and stops, so the commands sent can be compared with the device's own fields. The
 * fixture publishes the source through the global services, and Init has to find it there before a
 * command can reach the log. Tests that call Open begin with an empty log and a running zero
 * force, then set forces or rumbles and read the last logged entry. A rumble advances through
 * rumbleLeft and kickTimer, which some tests write directly to choose the moment of a kick.
 */
#include "platform/ForceFeedback.h"

#include "os/InputScripted.h"
#include "os/Rand.h"
#include "os/Services.h"
#include "base/Maths.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using os::HapticCall;

class ForceFeedbackTest : public ::testing::Test {
protected:
    // The seed makes the random parts of a rumble repeat from run to run. The log is attached to
    // the source before the source is published, since a source without a log counts as having no
    // force joystick.
    void SetUp() override {
        BuildMathTables();
        os::SeedRand(1);
        source.hapticLog = &log;
        os::GetServices().input = &source;
    }
    // The source is a member of the fixture, so the global pointer would dangle once this test's
    // fixture is destroyed.
    void TearDown() override { os::GetServices().input = nullptr; }

    // An initialised device with its start-up calls cleared.
    void Open() {
        // A failing ASSERT leaves Open alone and not the calling test. Clearing the log afterwards
        // lets tests index calls[0] as the first command of their own.
        ff.Init(nullptr, nullptr);
        ASSERT_EQ(ff.found, 1);
        log.calls.clear();
    }

    // Members are destroyed in reverse order, so the device goes first, while the source and the
    // log it was opened through still exist.
    os::HapticLog log;
    os::ScriptedInputSource source;
    ForceFeedbackDevice ff;
};

TEST_F(ForceFeedbackTest, ConstructorValues) {
    EXPECT_EQ(ff.found, 0);
    EXPECT_EQ(ff.device, nullptr);
    EXPECT_FALSE(ff.effect);
    EXPECT_EQ(ff.strength, 10000.0f);
    EXPECT_EQ(ff.rumbleLeft, 0);
    EXPECT_EQ(ff.envelope.attackLevel, 0);
    EXPECT_EQ(ff.envelope.attackTimeUs, 33333);
    EXPECT_EQ(ff.envelope.fadeLevel, 0);
    EXPECT_EQ(ff.envelope.fadeTimeUs, 33333);
}

// Init starts the effect at once with magnitude 0, which is why a later SetForce appears in the
// log as an Update and not as a Start.
TEST_F(ForceFeedbackTest, InitStartsAZeroForce) {
    ff.Init(nullptr, nullptr);
    EXPECT_EQ(ff.found, 1);
    ASSERT_EQ(log.calls.size(), 1u);
    const HapticCall& c = log.calls[0];
    EXPECT_EQ(c.kind, HapticCall::Start);
    EXPECT_TRUE(c.force.polar);
    EXPECT_EQ(c.force.direction[0], 0);
    EXPECT_EQ(c.force.magnitude, 0);
    EXPECT_EQ(c.force.gain, 10000);
    EXPECT_EQ(c.force.envelope.attackTimeUs, 33333);
    EXPECT_EQ(c.force.envelope.fadeTimeUs, 33333);
    EXPECT_TRUE(log.running);
}

// The device must accept its whole interface with no joystick. A source without a log and a
// missing input service are two separate ways to get there, and both leave found at 0.
TEST_F(ForceFeedbackTest, WithoutAForceJoystickNothingHappens) {
    source.hapticLog = nullptr;
    ff.Init(nullptr, nullptr);
    EXPECT_EQ(ff.found, 0);
    ff.CreateEffect(10.0, 1.0);
    ff.SetForce(0.5, 0.5);
    ff.StartRumble(100, 1.0);
    for (int i = 0; i < 20; ++i) ff.UpdateRumble(10);
    EXPECT_EQ(ff.lastForce[0], ff.rumbleX);  // the rumble still ran its values
    ff.Release();

    os::GetServices().input = nullptr;
    ForceFeedbackDevice other;
    other.Init(nullptr, nullptr);
    EXPECT_EQ(other.found, 0);
}

// Direction is each axis times 10000, while magnitude is the vector's length divided by the square
// root of 2, so that the corner (1, 1) gives the full 10000. For (0.6, 0.8) the length is 1.0 and
// the magnitude about 7071. Strength changes the gain and leaves the magnitude alone, as (-1, 0)
// at half strength shows.
TEST_F(ForceFeedbackTest, SetForceSendsCartesianDirectionAndScaledLength) {
    Open();
    ff.SetForce(0.6, 0.8);
    ASSERT_EQ(log.calls.size(), 1u);
    const HapticCall& c = log.calls[0];
    EXPECT_EQ(c.kind, HapticCall::Update);
    EXPECT_FALSE(c.force.polar);
    EXPECT_EQ(c.force.direction[0], 6000);
    EXPECT_EQ(c.force.direction[1], 8000);
    EXPECT_NEAR(c.force.magnitude, 7070, 2);
    EXPECT_EQ(c.force.gain, 10000);
    EXPECT_EQ(ff.lastForce[0], 0.6);
    EXPECT_EQ(ff.lastForce[1], 0.8);

    ff.SetStrength(0.5);
    ff.SetForce(-1.0, 0.0);
    EXPECT_EQ(log.calls.back().force.gain, 5000);
    EXPECT_EQ(log.calls.back().force.direction[0], -10000);
    EXPECT_NEAR(log.calls.back().force.magnitude, 7070, 2);
    // Far outside the range the force is taken at the range's edge.
    ff.SetForce(40.0, 40.0);
    EXPECT_NEAR(log.calls.back().force.magnitude, 10000, 2);
    EXPECT_LE(log.calls.back().force.magnitude, 10000);
}

TEST_F(ForceFeedbackTest, ForcesAndRumblesOutsideTheirRangesAreClampedAndNotANumberIsNone) {
    Open();
    const double nan = std::nan("");
    // Each axis is clamped by itself, so a NaN on one axis gives 0 there and leaves the other axis
    // as asked.
    const struct {
        double x, y;
        int32_t ix, iy;
    } forces[] = {{2.0, -3.0, 10000, -10000}, {nan, 0.5, 0, 5000}, {0.25, nan, 2500, 0}, {-0.5, 0.5, -5000, 5000}};
    for (const auto& f : forces) {
        ff.SetForce(f.x, f.y);
        EXPECT_EQ(log.calls.back().force.direction[0], f.ix) << f.x;
        EXPECT_EQ(log.calls.back().force.direction[1], f.iy) << f.y;
        // Comparisons with NaN are false, so these two bounds also fail if a NaN was stored.
        EXPECT_GE(ff.lastForce[0], -1.0);
        EXPECT_LE(ff.lastForce[0], 1.0);
    }
    const struct {
        double magnitude;
        float kept;
    } rumbles[] = {{nan, 0.0f}, {5.0, 1.0f}, {-2.0, 0.0f}, {0.5, 0.5f}};
    for (const auto& r : rumbles) {
        // StartRumble ignores a request while rumbleLeft is not 0, so the previous case has to be
        // ended by hand.
        ff.rumbleLeft = 0;
        ff.StartRumble(100, r.magnitude);
        EXPECT_EQ(ff.rumbleMagnitude, r.kept) << r.magnitude;
        EXPECT_GE(ff.rumbleStep, 2.0f);
        for (int i = 0; i < 50; ++i) ff.UpdateRumble(5);
        EXPECT_FALSE(std::isnan(ff.rumbleX));
        EXPECT_LE(std::fabs(ff.rumbleX), 1.0f);
    }
}

// Strength 90 / 120 = 0.75 gives gain 7500. It has to survive CreateEffect, which starts a new
// effect, as well as the update that follows.
TEST_F(ForceFeedbackTest, TheStrengthGivesTheGainOfNewEffectsToo) {
    Open();
    ff.SetStrength((70.0 + 20.0) / 120.0);  // profile control 258 at 70
    ff.CreateEffect(45.0, 0.5);
    EXPECT_EQ(log.calls.back().kind, HapticCall::Start);
    EXPECT_EQ(log.calls.back().force.gain, 7500);
    ff.SetForce(0.3, 0.0);
    EXPECT_EQ(log.calls.back().force.gain, 7500);
}

// The rumble's own state runs the same way with a force joystick or without.
TEST_F(ForceFeedbackTest, StatesAreEqualWithOrWithoutADevice) {
    Open();
    ForceFeedbackDevice none;
    // Reseeding inside the lambda gives both devices the same random draws. Rumbles start 90 steps
    // of 5 ms apart, 450 ms, so each 150 ms rumble is over before the next, and plain forces are
    // set only in the quiet time between.
    auto drive = [](ForceFeedbackDevice& d) {
        os::SeedRand(7);
        d.SetStrength(0.8);
        for (int step = 0; step < 400; ++step) {
            if (step % 90 == 0) d.StartRumble(150, 0.3 + step / 1000.0);
            d.UpdateRumble(5);
            if (step % 7 == 0 && d.rumbleLeft == 0) d.SetForce(0.01 * (step % 50), -0.4);
        }
    };
    drive(ff);
    drive(none);
    EXPECT_EQ(none.found, 0);
    EXPECT_EQ(ff.rumbleX, none.rumbleX);
    EXPECT_EQ(ff.rumbleY, none.rumbleY);
    EXPECT_EQ(ff.rumbleLeft, none.rumbleLeft);
    EXPECT_EQ(ff.kickTimer, none.kickTimer);
    EXPECT_EQ(ff.lastForce[0], none.lastForce[0]);
    EXPECT_EQ(ff.lastForce[1], none.lastForce[1]);
    EXPECT_EQ(ff.strength, none.strength);
    // Without this count the two states could match merely because nothing had happened.
    EXPECT_GT(log.calls.size(), 50u);  // it pushed and rumbled
}

// Replacing an effect stops the old one before starting the new. The angle is sent in hundredths
// of a degree, so 90.0 becomes 9000.
TEST_F(ForceFeedbackTest, CreateEffectReplacesTheForce) {
    Open();
    ff.CreateEffect(90.0, 0.5);
    ASSERT_EQ(log.calls.size(), 2u);
    EXPECT_EQ(log.calls[0].kind, HapticCall::Stop);
    EXPECT_EQ(log.calls[1].kind, HapticCall::Start);
    EXPECT_EQ(log.calls[1].force.direction[0], 9000);
    EXPECT_EQ(log.calls[1].force.magnitude, 5000);
    EXPECT_EQ(log.calls[1].force.gain, 10000);

    // Negative arguments ask for defaults: the magnitude comes from rumbleMagnitude, 0.25 giving
    // 2500, and the direction is a whole degree from 0 to 359.
    ff.rumbleMagnitude = 0.25f;
    ff.CreateEffect(-1.0, -1.0);
    const HapticCall& r = log.calls.back();
    EXPECT_EQ(r.force.magnitude, 2500);
    EXPECT_GE(r.force.direction[0], 0);
    EXPECT_LE(r.force.direction[0], 35900);
    EXPECT_EQ(r.force.direction[0] % 100, 0);
}

TEST_F(ForceFeedbackTest, SecondRumbleDuringARumbleChangesNothing) {
    Open();
    ff.StartRumble(100, 0.5);
    // Each axis starts at plus or minus the magnitude. The values are kept to show that the
    // ignored second call neither moves them nor draws new ones.
    const float x = ff.rumbleX, y = ff.rumbleY;
    EXPECT_EQ(std::fabs(x), 0.5f);
    EXPECT_EQ(std::fabs(y), 0.5f);
    EXPECT_EQ(ff.rumbleStep, 5.0f);
    ff.StartRumble(500, 1.0);
    EXPECT_EQ(ff.rumbleLeft, 100);
    EXPECT_EQ(ff.rumbleDuration, 100);
    EXPECT_EQ(ff.rumbleMagnitude, 0.5f);
    EXPECT_EQ(ff.rumbleX, x);
    EXPECT_EQ(ff.rumbleY, y);
}

TEST_F(ForceFeedbackTest, KicksStayWithinTheirStepAndTheStick) {
    Open();
    const struct {
        double magnitude;
        float maxStep;
    } cases[] = {{1.0, 0.5f}, {0.0, 0.125f}, {0.5, 0.2f}};
    // A stronger rumble may jump further per kick. The bound for 0.5 is 0.2, one over the
    // rumbleStep of 5.0 that this magnitude gives.
    for (const auto& c : cases) {
        ff.rumbleLeft = 0;
        ff.kickTimer = 0;
        ff.StartRumble(1000000, c.magnitude);
        for (int i = 0; i < 500; ++i) {
            const float x = ff.rumbleX, y = ff.rumbleY;
            ff.kickTimer = 0;  // a kick every time
            ff.UpdateRumble(1);
            EXPECT_LE(std::fabs(ff.rumbleX - x), c.maxStep + 1e-6f) << c.magnitude;
            EXPECT_LE(std::fabs(ff.rumbleY - y), c.maxStep + 1e-6f) << c.magnitude;
            EXPECT_LE(std::fabs(ff.rumbleX), 1.0f);
            EXPECT_LE(std::fabs(ff.rumbleY), 1.0f);
        }
    }
}

TEST_F(ForceFeedbackTest, HundredMillisecondRumbleKicksEveryFewMilliseconds) {
    Open();
    ff.StartRumble(100, 0.8);
    int kicks = 0;
    // The limit of 200 steps keeps a rumble that never ends from hanging the run. A kick is
    // recognised by a new log entry, since updates between kicks send nothing.
    for (int step = 0; step < 200 && ff.rumbleLeft != 0; ++step) {
        const size_t before = log.calls.size();
        ff.UpdateRumble(1);
        if (log.calls.size() > before) {
            ++kicks;
            EXPECT_GE(ff.kickTimer, 0);
            EXPECT_LE(ff.kickTimer, 4);
            EXPECT_EQ(log.calls.back().kind, HapticCall::Update);
        }
    }
    EXPECT_EQ(ff.rumbleLeft, 0);
    EXPECT_GT(kicks, 10);
    const size_t after = log.calls.size();
    ff.UpdateRumble(1);
    EXPECT_EQ(log.calls.size(), after) << "an ended rumble does nothing";
    // The last force stays until someone sets another.
    EXPECT_EQ(ff.lastForce[0], ff.rumbleX);
}

TEST_F(ForceFeedbackTest, RumbleEndsAtZeroOrAtTheNextKick) {
    Open();
    // Time reaching exactly 0 between kicks ends the rumble at once.
    ff.StartRumble(10, 0.5);
    // StartRumble has set its own timer, so it is overwritten to place the next kick exactly. Here
    // 10 - 10 reaches 0 with no kick due, and the log stays empty.
    ff.kickTimer = 10;
    ff.UpdateRumble(10);
    EXPECT_EQ(ff.rumbleLeft, 0);
    ff.UpdateRumble(1);
    EXPECT_TRUE(log.calls.empty());

    // Time running out past 0 between kicks ends it at the next kick.
    ff.StartRumble(5, 0.5);
    // 5 - 8 leaves -3, and since any value other than 0 means busy, the rumble goes on until the
    // following update kicks once and sets rumbleLeft to 0.
    ff.kickTimer = 8;
    ff.UpdateRumble(8);
    EXPECT_EQ(ff.rumbleLeft, -3);
    ff.StartRumble(500, 1.0);  // still busy: ignored
    EXPECT_EQ(ff.rumbleDuration, 5);
    ff.UpdateRumble(1);
    EXPECT_EQ(log.calls.size(), 1u);
    EXPECT_EQ(ff.rumbleLeft, 0);
}

TEST_F(ForceFeedbackTest, ReleaseStopsAndClosesTheDevice) {
    Open();
    ff.Release();
    ASSERT_EQ(log.calls.size(), 1u);
    EXPECT_EQ(log.calls[0].kind, HapticCall::Stop);
    EXPECT_FALSE(log.open);
    EXPECT_EQ(ff.found, 0);
    // After Release, found is 0 and further commands must not reach the log. The second Release
    // has nothing left to stop.
    ff.SetForce(0.5, 0.5);
    ff.CreateEffect(0.0, 1.0);
    EXPECT_EQ(log.calls.size(), 1u);
    ff.Release();
}

}  // namespace
