// trelk_bikerun: rides one bike body in 5 ms steps, headless, and prints
// what it does once a second.
//
//   trelk_bikerun flat [settings]     settle, top speed, braking, turns, a kicker
//   trelk_bikerun track [world file]  follows the demo track's line for a minute
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "base/Maths.h"
#include "tools/BikeRide.h"
#include "tools/FlatWorld.h"
#include "tools/gendemo/DemoTrack.h"
#include "world/Terrain.h"

namespace {

using tools::RideInputs;
using tools::Rider;

constexpr int kStepsPerSecond = 200;

struct Watch {
    int steps = 0;
    int airSteps = 0;
    int longestAir = 0;
    int landings = 0;
    int prevBits = 3;
};

void PrintLine(const char* phase, const Rider& r, const Watch& w) {
    const BikeBody& b = r.body;
    const float heading = MathAcos(b.forward.y < 1.0f ? b.forward.y : 1.0f) * 57.29578f * (b.forward.x > 0 ? -1 : 1);
    std::printf("%-9s t=%5.1f s  centre (%8.1f %8.1f %6.1f)  speed %6.1f  heading %7.1f  wheels %c%c  %s\n", phase,
                w.steps / static_cast<float>(kStepsPerSecond), b.centre.x, b.centre.y, b.centre.z, b.speed, heading,
                (b.contactBits & 1) ? 'R' : '-', (b.contactBits & 2) ? 'F' : '-', b.riding ? "riding" : "FALLEN");
}

void Step(Rider* r, Watch* w, const RideInputs& in, const char* phase) {
    tools::ApplyInputs(&r->body, in);
    StepBikeBody(&r->body);
    ++w->steps;
    const int bits = r->body.contactBits;
    if (bits == 0) {
        ++w->airSteps;
    } else if (w->prevBits == 0) {
        if (w->airSteps >= 20) {
            std::printf("%-9s   landed after %.2f s in the air on %s\n", phase, w->airSteps / 200.0f,
                        bits == 3 ? "both wheels" : bits == 1 ? "the rear wheel" : "the front wheel");
            ++w->landings;
        }
        if (w->airSteps > w->longestAir) w->longestAir = w->airSteps;
        w->airSteps = 0;
    }
    w->prevBits = bits;
    if (w->steps % kStepsPerSecond == 0) PrintLine(phase, *r, *w);
}

void Run(Rider* r, Watch* w, const RideInputs& in, float seconds, const char* phase) {
    const int n = static_cast<int>(seconds * kStepsPerSecond);
    for (int i = 0; i < n; ++i) Step(r, w, in, phase);
}

int Flat(float setting) {
    tools::FlatWorldDesc desc;
    desc.kicker = true;
    desc.kickerY = 400.0f;
    if (tools::LoadRideWorld(tools::BuildFlatWorld(desc)) != 0) {
        std::fprintf(stderr, "trelk_bikerun: the flat world does not load\n");
        return 1;
    }
    std::printf("Flat world at height 0, kicker at y = 400 (12 units high); top-speed setting %.2f, top speed %.0f\n",
                setting, 70.0f + 80.0f * setting);
    const HandlingSettings h = tools::DefaultHandling(setting);
    Rider r;
    Watch w;

    std::printf("\n-- settling: 5 s before the start, on the brake\n");
    tools::StartRider(&r, -1000.0f, -1900.0f, {0, 1, 0}, h, BODY_PLAYER, false);
    Run(&r, &w, {}, 5.0f, "settle");
    std::printf("   wheels %.3f and %.3f above the ground (contact height 1.2 - softness)\n",
                tools::WheelHeightAboveGround(r.body, 0), tools::WheelHeightAboveGround(r.body, 1));

    std::printf("\n-- full throttle for 15 s\n");
    r.body.beforeStart = 0;
    RideInputs go;
    go.throttle = true;
    Run(&r, &w, go, 15.0f, "throttle");
    std::printf("   top speed %.1f of a cut-off of %.0f\n", r.body.speed, r.body.driveCutOff);

    std::printf("\n-- braking\n");
    RideInputs brake;
    brake.brake = true;
    int stopSteps = 0;
    while (stopSteps < 20 * kStepsPerSecond && r.body.speed > 0.5f) {
        Step(&r, &w, brake, "brake");
        ++stopSteps;
    }
    std::printf("   stopped (speed %.2f) after %.2f s\n", r.body.speed, stopSteps / 200.0f);

    for (int side = 0; side < 2; ++side) {
        std::printf("\n-- %s turn: throttle to 40 and steer %s for 10 s\n", side ? "right" : "left",
                    side ? "right" : "left");
        tools::StartRider(&r, 1000.0f, -1000.0f, {0, 1, 0}, h);
        w = Watch{};
        float turned = 0.0f;
        Vec3 last = r.body.forward;
        for (int i = 0; i < 10 * kStepsPerSecond; ++i) {
            RideInputs in;
            in.throttle = r.body.speed < 40.0f;
            in.left = side == 0;
            in.right = side == 1;
            Step(&r, &w, in, side ? "right" : "left");
            const float c = last.x * r.body.forward.y - last.y * r.body.forward.x;
            turned += c;
            last = r.body.forward;
        }
        std::printf("   turned %.0f degrees (%s)\n", turned * 57.29578f,
                    turned > 0 ? "counter-clockwise" : "clockwise");
        tools::StopRider(&r);
    }

    std::printf("\n-- the kicker: throttle from y = 0 up the ramp, then coast\n");
    tools::StartRider(&r, 0.0f, 0.0f, {0, 1, 0}, h);
    w = Watch{};
    while (w.steps < 15 * kStepsPerSecond) {
        RideInputs in;
        in.throttle = r.body.centre.y < desc.kickerY + desc.kickerLength;
        Step(&r, &w, in, "kicker");
    }
    std::printf("   longest time in the air %.2f s, %d landing(s), %s\n", w.longestAir / 200.0f, w.landings,
                r.body.riding ? "still riding" : "fallen");
    tools::StopRider(&r);
    return 0;
}

int Track(const std::string& path, float seconds) {
    std::vector<uint8_t> bytes;
    if (!tools::ReadFileBytes(path, &bytes)) {
        std::fprintf(stderr, "trelk_bikerun: cannot read %s (run trelk_gendemo first)\n", path.c_str());
        return 1;
    }
    const int32_t status = tools::LoadRideWorld(bytes);
    if (status != 0) {
        std::fprintf(stderr, "trelk_bikerun: %s does not load (0x%08X)\n", path.c_str(), static_cast<unsigned>(status));
        return 1;
    }
    float x0, y0, x1, y1;
    tools::DemoTrackCentre(0.0f, &x0, &y0);
    tools::DemoTrackCentre(0.004f, &x1, &y1);
    std::printf("%s: following the riding line from (%.0f, %.0f) for %.0f s\n", path.c_str(), x0, y0, seconds);
    Rider r;
    Watch w;
    tools::StartRider(&r, x0, y0, {x1 - x0, y1 - y0, 0.0f}, tools::DefaultHandling(0.0f));
    float topSpeed = 0.0f;
    int lastSurface = -1;
    for (int i = 0; i < static_cast<int>(seconds * kStepsPerSecond); ++i) {
        Step(&r, &w, tools::FollowDemoLine(r.body), "track");
        if (r.body.speed > topSpeed) topSpeed = r.body.speed;
        if (r.body.handling.surface.id != lastSurface) {
            lastSurface = r.body.handling.surface.id;
            std::printf("track       surface %d under the rear wheel at s = %.3f\n", lastSurface,
                        tools::DemoLinePosition(r.body.centre.x, r.body.centre.y));
        }
    }
    std::printf("   %d landing(s) after jumps, longest air %.2f s, top speed %.1f, line position s = %.3f, %s\n",
                w.landings, w.longestAir / 200.0f, topSpeed,
                tools::DemoLinePosition(r.body.centre.x, r.body.centre.y), r.body.riding ? "riding" : "fallen");
    tools::StopRider(&r);
    return 0;
}

std::string DefaultTrackPath(const char* argv0) {
    std::string self = argv0;
    const size_t slash = self.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : self.substr(0, slash);
    return folder + "/Tracks/" + tools::kDemoTrackFileName;
}

}  // namespace

int main(int argc, char** argv) {
    const char* mode = argc > 1 ? argv[1] : "";
    EnterFastFpu();
    int result = 2;
    if (std::strcmp(mode, "flat") == 0) {
        result = Flat(argc > 2 ? static_cast<float>(std::atof(argv[2])) : 0.0f);
    } else if (std::strcmp(mode, "track") == 0) {
        result = Track(argc > 2 ? argv[2] : DefaultTrackPath(argv[0]), argc > 3 ? static_cast<float>(std::atof(argv[3])) : 60.0f);
    } else {
        std::fprintf(stderr,
                     "usage: trelk_bikerun flat [top-speed setting 0-1]\n"
                     "       trelk_bikerun track [world file] [seconds]\n");
    }
    LeaveFastFpu();
    return result;
}
