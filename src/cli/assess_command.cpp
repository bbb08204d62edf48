/*
 * Runs the assess command: it reads the options, loads a world, measures how its containers
 * connect and how a crowd of units gets through it, and reports the result as text or JSON, with a
 * picture on request. One Assessment carries everything: reachability and crowd results go in
 * first, the timing is worked out from the crowd's ticks, and the report and the picture read from
 * it at the end. The same UnitAi serves both measurements. The report goes to stdout, while
 * messages, progress and errors go to stderr.
 */
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "cli/assess_report.h"
#include "cli/command_line.h"
#include "cli/commands.h"
#include "files/world_commands.h"
#include "files/world_file.h"
#include "model/world.h"
#include "platform/gl/offscreen_picture.h"
#include "platform/headless_services.h"
#include "render/nav_overlay.h"
#include "units/unit_ai.h"
#include "view/camera.h"
#include "world/container.h"

namespace waygrid {

namespace {

// The caller picks the stream: stdout when help was asked for, stderr after a bad argument. The
// defaults named in the text repeat the starting values in assessCommand and have to change with
// them. The text is itself the format string, so a percent sign in it would have to be doubled.
void printAssessUsage(std::FILE* out) {
    std::fprintf(
        out,
        "usage: waygrid assess WORLD.aabb [--units N] [--frames F] [--seed S] [--json] [--picture OUT.png]\n"
        "\n"
        "Loads the world as File > Open does and reports how well units navigate it:\n"
        "  reachability  the containers and their part-line links, the container groups that\n"
        "                cannot reach each other, and per container the components of its\n"
        "                waypoint graph, waypoints with no link and part lines without a\n"
        "                partner or without a waypoint in sight of them;\n"
        "  crowd run     N units spread over the containers by free area and placed as PutUnit\n"
        "                places them, on Random Path for F frames: units arrived, frames to\n"
        "                arrive and path stretch (walked over straight distance; median and\n"
        "                95th percentile), units stuck (no progress for 200 frames) with where\n"
        "                they stand, and the count of each unit-update warning;\n"
        "  timing        AI time per frame and per walking unit, as run --timing gives it.\n"
        "\n"
        "  --units N          units of the crowd run (default 1000)\n"
        "  --frames F         frames of the crowd run (default 2000)\n"
        "  --seed S           seed of the generator (default 1)\n"
        "  --json             one JSON object instead of the text (keys in docs/assess.md)\n"
        "  --picture OUT.png  an 800 x 600 picture from above the whole world: the wire view\n"
        "                     with the stuck places (magenta) and warning places (yellow to\n"
        "                     red, the more the redder) as a heat overlay\n"
        "\n"
        "A progress line shows on a terminal while the crowd runs. Exit status: 0 when it ran,\n"
        "1 when the world was refused (or the picture could not be written), 2 for bad\n"
        "arguments.\n");
}

// Fills in this command's name and usage text. The call has to be qualified, because this function
// hides the shared one of the same name.
int usageError(const char* text, const char* argument) {
    return waygrid::usageError("assess", printAssessUsage, text, argument);
}

// Looks straight down (nearly: a pitch of exactly a right angle has no yaw) at the middle
// of the world's containers, from high enough that their extent fits the 4:3 view.
void frameFromAbove(const World& world, Camera& camera) {
    // Without a container the extents would stay infinite, so the camera is left as it was.
    if (world.containers.empty()) return;
    float minX = INFINITY, maxX = -INFINITY, minZ = INFINITY, maxZ = -INFINITY, maxY = -INFINITY;
    for (const auto& c : world.containers) {
        for (int corner = 0; corner < 4; ++corner) {
            // Bit 0 of the corner number picks the side in x and bit 1 the side in z, so corner 2
            // is at -x, +z; the corner heights are read by the same number. Corners are taken to
            // world space before they are measured, so a turned container counts with its real
            // footprint.
            const float x = (corner & 1) ? c->halfExtentX : -c->halfExtentX;
            const float z = (corner & 2) ? c->halfExtentZ : -c->halfExtentZ;
            const Vec3 w = localToWorld(*c, Vec3{x, c->cornerHeights[corner], z});
            minX = std::fmin(minX, w.x);
            maxX = std::fmax(maxX, w.x);
            minZ = std::fmin(minZ, w.z);
            maxZ = std::fmax(maxZ, w.z);
            maxY = std::fmax(maxY, w.y);
        }
    }
    const float halfTan = std::tan(0.5f); // half the vertical field of view of 1 radian
    // Half an extent divided by the tangent of half the view angle is the distance at which it
    // just fits; the wider axis gains the factor 1.33. For 64 by 64, z needs 32 / 0.546 = 58.6 and
    // x needs 44.0, so the larger, 58.6, times the 5 % margin gives about 61.5. Tiny worlds are
    // viewed from at least 5.25.
    const float height =
        std::fmax(std::fmax(0.5f * (maxZ - minZ) / halfTan, 0.5f * (maxX - minX) / (halfTan * 1.33f)), 5.0f) *
        1.05f;
    camera.yaw = 0.0f;
    camera.pitch = 1.5f;
    const Vec3 forward{0.0f, -std::sin(camera.pitch), std::cos(camera.pitch)};
    const Vec3 centre{(minX + maxX) * 0.5f, maxY, (minZ + maxZ) * 0.5f};
    // Backing off along the view direction, not straight up, keeps the centre in the middle of the
    // picture despite the slight tilt. The distance counts from the highest corner, so lower
    // ground is farther away and fits as well.
    camera.position = centre - forward * height;
}

// Counts the ticks of a 100 ms sleep: 250000 ticks would give 0.0004 ms per tick. The unsigned
// difference stays right when the counter wraps once in between. A counter that does not move
// gives 0, which makes all times 0 instead of dividing by zero.
double calibrateMsPerTick(Services& services) {
    const uint32_t t0 = services.timeStampTicks();
    services.sleepMs(100);
    const uint32_t span = services.timeStampTicks() - t0;
    return span ? 100.0 / static_cast<double>(span) : 0.0;
}

} // namespace

int assessCommand(int argc, char** argv) {
    const char* worldPath = nullptr;
    const char* picturePath = nullptr;
    long units = 1000, frames = 2000, seed = 1;
    bool json = false;
    for (int i = 0; i < argc; ++i) {
        const char* arg = argv[i];
        // Arguments are handled in order, so help wins over anything wrong after it but not over
        // an error before it. Nothing has been loaded yet.
        if (isHelpArgument(arg)) {
            printAssessUsage(stdout);
            return 0;
        }
        const bool takesValue = !std::strcmp(arg, "--units") || !std::strcmp(arg, "--frames") ||
                                !std::strcmp(arg, "--seed") || !std::strcmp(arg, "--picture");
        // Checked once for all options with a value, so each ++i below stays inside argv.
        if (takesValue && i + 1 >= argc) return usageError("missing value after", arg);
        if (!std::strcmp(arg, "--units")) {
            if (!parseCount(argv[++i], 1000000, &units))
                return usageError("--units needs 0 to 1000000, not", argv[i]);
        } else if (!std::strcmp(arg, "--frames")) {
            if (!parseCount(argv[++i], 10000000, &frames))
                return usageError("--frames needs 0 to 10000000, not", argv[i]);
        } else if (!std::strcmp(arg, "--seed")) {
            if (!parseCount(argv[++i], 4294967295L, &seed))
                return usageError("--seed needs a number from 0 to 4294967295, not", argv[i]);
        } else if (!std::strcmp(arg, "--picture")) {
            picturePath = argv[++i];
        } else if (!std::strcmp(arg, "--json")) {
            json = true;
        } else if (arg[0] == '-' && arg[1] != '\0') {
            return usageError("unknown option", arg);
        } else if (!worldPath) {
            worldPath = arg;
        } else {
            return usageError("more than one world file:", arg);
        }
    }
    if (!worldPath) return usageError("no world file given", nullptr);

    // Messages go to stderr, so that the report (and its JSON) alone is on stdout.
    HeadlessServices services;
    World world;
    if (!openCommandWorld(world, services, "assess", worldPath)) return 1;

    Assessment a;
    a.worldPath = worldPath;
    a.seed = static_cast<uint32_t>(seed);
    a.frames = static_cast<int>(frames);
    UnitAi ai;
    ai.services = &services;
    ai.warningsAsMessageBoxes = false; // counted, not printed one by one
    // Done on the world as loaded, before runCrowd puts its units to work in it.
    a.reach = assessReachability(world, ai.nav.segment);

    CrowdRunOptions options;
    options.units = static_cast<int>(units);
    options.frames = static_cast<int>(frames);
    options.seed = a.seed;
    const bool showProgress = isTerminal(stderr);
    if (showProgress)
        options.progress = [frames](int frame, int arrived) {
            // Lets through multiples of 20 and the final frame number, so a run of 2010 frames can
            // still show 2010 after 2000. The carriage return makes each line overwrite the last.
            if (frame % 20 != 0 && frame != frames) return;
            std::fprintf(stderr, "\rcrowd run: frame %d of %ld, %d arrived", frame, frames, arrived);
            std::fflush(stderr);
        };
    const double msPerTick = calibrateMsPerTick(services);
    a.crowd = runCrowd(world, ai, options);
    // Ends the progress line, so that later output on the terminal does not run into it.
    if (showProgress) std::fputc('\n', stderr);

    std::vector<double> frameMs;
    frameMs.reserve(a.crowd.frameTicks.size());
    // Wider than the ticks it adds up: 2000 frames of 3 million ticks make 6 billion, more than 32
    // bits hold.
    uint64_t aiTicks = 0;
    for (uint32_t t : a.crowd.frameTicks) {
        frameMs.push_back(static_cast<double>(t) * msPerTick);
        aiTicks += t;
    }
    a.timing = summarizeTimes(std::move(frameMs), a.crowd.frameWalkingUnits);
    // Both sides are in ticks, so the share does not depend on the calibration. A run without
    // frames gives 0.
    a.metricsShare = aiTicks ? static_cast<double>(a.crowd.metricsTicks) / static_cast<double>(aiTicks) : 0.0;

    if (json)
        writeAssessmentJson(stdout, world, a);
    else
        writeAssessmentText(stdout, world, a);
    // Puts the report out before the picture is drawn, whatever comes of the picture.
    std::fflush(stdout);

    int status = 0;
    if (picturePath) {
        Camera camera;
        frameFromAbove(world, camera);
        rebuildView(camera);
        NavOverlay overlay;
        // The overlay points into the crowd's record and the picture options point to the overlay,
        // so both have to live until renderWorldPng returns.
        overlay.heat = &a.crowd.record.heat;
        PictureOptions picture;
        picture.aiMilliseconds = a.timing.mean;
        picture.draw.viewFlags |= kWireFrame;
        picture.draw.nav = &overlay;
        std::string error;
        if (!renderWorldPng(world, camera, picturePath, &error, picture)) {
            std::fprintf(stderr, "waygrid assess: %s\n", error.c_str());
            // The report is already written, so a failed picture changes only the exit status and
            // the world is still emptied below.
            status = 1;
        }
    }
    newWorld(world);
    return status;
}

} // namespace waygrid
