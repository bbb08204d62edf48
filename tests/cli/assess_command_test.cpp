/*
 * Runs assessCommand inside the test process on a small world file and checks its exit status,
 * text report, JSON report and picture. The fixture writes the world to a temporary directory
 * before each of its tests and removes the directory afterwards. runAssess turns a list of strings
 * into an argv, captures both output streams and hands back status and texts as plain values. One
 * test starts the built program through the shell instead, and the string-escaping test at the end
 * needs no world.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "cli/assess_report.h"
#include "cli/commands.h"
#include "files/world_file.h"
#include "platform/headless_services.h"
#include "support/json_value.h"
#include "support/nav_fixtures.h"

namespace waygrid {
namespace {

namespace fs = std::filesystem;
using test::JsonReader;
using test::JsonValue;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::Not;

// The code starts at -1, which matches none of the statuses 0, 1 and 2 expected below.
struct CommandRun {
    int code = -1;
    std::string out;
    std::string err;
};

// Taken by value because argv holds pointers into these strings, which must stay in place until
// the command returns. There is no program name in front: the first string is the command's first
// argument.
CommandRun runAssess(std::vector<std::string> args) {
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    // The closing null is not counted in argc, so an empty list gives argc 0 and an argv holding
    // just the null.
    argv.push_back(nullptr);
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    CommandRun run;
    run.code = assessCommand(static_cast<int>(args.size()), argv.data());
    run.out = testing::internal::GetCapturedStdout();
    run.err = testing::internal::GetCapturedStderr();
    return run;
}

class AssessCommand : public testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test processes that run side by side out of each other's files.
        dir = fs::temp_directory_path() / ("waygrid_assess_" + std::to_string(::getpid()));
        fs::create_directories(dir);
        // Two 64 × 64 grounds far apart with no link: two groups.
        World world;
        HeadlessServices services;
        world.services = &services;
        scene::addGround(world, {}, 32, 2.0f);
        // Each ground is 32 × 2 = 64 long, so an offset of 100 leaves a gap between them.
        scene::addGround(world, {100.0f, 0.0f, 0.0f}, 32, 2.0f);
        apartPath = (dir / "apart.aabb").string();
        // A fatal failure here makes gtest skip the test body, so no test runs on a world that was
        // not written.
        ASSERT_TRUE(writeWorld(world, apartPath));
    }
    void TearDown() override { fs::remove_all(dir); }

    fs::path dir;
    std::string apartPath;
};

TEST_F(AssessCommand, BadArgumentsGiveTheUsageAndStatus2) {
    // In order: no world, two worlds, an option without its value, a negative count, trailing
    // letters, no number at all, a seed of 2^32 (one more than 32 unsigned bits hold), a picture
    // without a path, and an unknown option.
    const std::vector<std::vector<std::string>> cases = {
        {},
        {apartPath, apartPath},
        {apartPath, "--units"},
        {apartPath, "--units", "-1"},
        {apartPath, "--units", "12x"},
        {apartPath, "--frames", "lots"},
        {apartPath, "--seed", "4294967296"},
        {apartPath, "--picture"},
        {apartPath, "--fast"},
    };
    for (const auto& args : cases) {
        const CommandRun run = runAssess(args);
        EXPECT_EQ(run.code, 2) << testing::PrintToString(args);
        EXPECT_THAT(run.err, HasSubstr("usage: waygrid assess")) << testing::PrintToString(args);
        // The usage belongs on the error stream alone, so a caller that reads the report gets
        // nothing.
        EXPECT_EQ(run.out, "");
    }
}

TEST_F(AssessCommand, HelpDescribesTheCommand) {
    const CommandRun run = runAssess({"--help"});
    EXPECT_EQ(run.code, 0);
    // Searching backwards from position 0 can match only there, so this tests for a prefix.
    EXPECT_EQ(run.out.rfind("usage: waygrid assess WORLD.aabb", 0), 0u) << run.out;
}

TEST_F(AssessCommand, RefusedWorldGivesStatus1) {
    const std::string bad = (dir / "short.aabb").string();
    // The unnamed stream is destroyed at the end of the statement, which flushes and closes the
    // file before the command reads it.
    std::ofstream(bad, std::ios::binary) << std::string(6, '\1');
    const CommandRun refused = runAssess({bad});
    EXPECT_EQ(refused.code, 1);
    EXPECT_THAT(refused.err, HasSubstr("cannot load"));
    EXPECT_EQ(runAssess({(dir / "missing.aabb").string()}).code, 1);
}

TEST_F(AssessCommand, TextNamesTheGroupsThatCannotReachEachOther) {
    const CommandRun run = runAssess({apartPath, "--units", "20", "--frames", "50"});
    ASSERT_EQ(run.code, 0) << run.err;
    // Each line gives a group's number and then its containers: with no link between the grounds,
    // container 0 and container 1 each form a group alone.
    EXPECT_THAT(run.out, HasSubstr("reachability: 2 container group(s) that cannot reach each other\n"
                                   "  group 0: 0\n  group 1: 1\n"));
    // No seed was passed, so this also fixes the default seed at 1.
    EXPECT_THAT(run.out, HasSubstr("crowd: 20 of 20 units placed, 50 frames, seed 1\n"));
    EXPECT_THAT(run.out, HasSubstr("\ntiming: 50 frames, AI time mean "));
    // Not a terminal: no progress line.
    EXPECT_THAT(run.err, Not(HasSubstr("crowd run:")));
}

std::vector<std::string> keysOf(const JsonValue& v) { return v.keys(); }

TEST_F(AssessCommand, JsonHasTheDocumentedKeysAndAnswers) {
    const CommandRun run =
        runAssess({apartPath, "--json", "--units", "40", "--frames", "400", "--seed", "3"});
    ASSERT_EQ(run.code, 0) << run.err;
    const std::optional<JsonValue> parsed = JsonReader(run.out).parse();
    ASSERT_TRUE(parsed) << run.out;
    const JsonValue& j = *parsed;
    // ElementsAre compares order as well as content, so moving a key in the report fails the test
    // just as renaming one does.
    EXPECT_THAT(keysOf(j), ElementsAre("world", "containers", "reachability", "crowd", "timing"));
    EXPECT_EQ(j.find("world")->text, apartPath);
    EXPECT_EQ(j.find("containers")->number, 2);

    const JsonValue& reach = *j.find("reachability");
    EXPECT_THAT(keysOf(reach),
                ElementsAre("partLineLinks", "containerLinks", "containerGroups", "perContainer"));
    const JsonValue& groups = *reach.find("containerGroups");
    ASSERT_EQ(groups.items.size(), 2u);
    EXPECT_EQ(groups.items[0].items.at(0).number, 0);
    EXPECT_EQ(groups.items[1].items.at(0).number, 1);
    const JsonValue& first = reach.find("perContainer")->items.at(0);
    EXPECT_THAT(keysOf(first), ElementsAre("index", "name", "wayPoints", "wayPointLinks",
                                           "wayPointComponentSizes", "unlinkedWayPoints", "partLines",
                                           "partLinesWithoutPartner", "partLinesWithoutWayPoint"));

    const JsonValue& crowd = *j.find("crowd");
    EXPECT_THAT(keysOf(crowd),
                ElementsAre("seed", "frames", "requested", "placed", "arrived", "stuck", "walking", "gaveUp",
                            "noRoute", "arriveFrames", "pathStretch", "stuckUnits", "warnings"));
    EXPECT_EQ(crowd.find("seed")->number, 3);
    EXPECT_EQ(crowd.find("frames")->number, 400);
    EXPECT_EQ(crowd.find("placed")->number, 40);
    // Each placed unit must end in exactly one of the five outcomes. A unit counted twice or left
    // out would move the sum away from 40.
    double ended = 0;
    for (const char* key : {"arrived", "stuck", "walking", "gaveUp", "noRoute"})
        ended += crowd.find(key)->number;
    EXPECT_EQ(ended, 40);
    // Half the goals lie in the other ground, which no route reaches.
    EXPECT_GT(crowd.find("noRoute")->number, 0);
    EXPECT_THAT(keysOf(*crowd.find("arriveFrames")), ElementsAre("median", "p95"));
    EXPECT_THAT(keysOf(*crowd.find("pathStretch")), ElementsAre("median", "p95"));
    // Just the kind is checked, so the test does not depend on which warnings the run raised.
    EXPECT_EQ(crowd.find("warnings")->kind, JsonValue::Kind::Object);

    // The times vary from run to run, so the keys and the frame count are all that can be
    // compared.
    EXPECT_THAT(keysOf(*j.find("timing")), ElementsAre("frames", "aiMsMean", "aiMsMedian", "aiMsMax",
                                                       "msPerWalkingUnit", "metricsShare"));
    EXPECT_EQ(j.find("timing")->find("frames")->number, 400);
}

TEST_F(AssessCommand, SameSeedGivesTheSameReport) {
    // Cuts out the text from the crowd key up to the timing key, because measured times differ
    // even between equal runs. If the crowd key is absent, substr throws and the test fails.
    const auto crowdOf = [&](const char* seed) {
        const CommandRun run =
            runAssess({apartPath, "--json", "--units", "30", "--frames", "300", "--seed", seed});
        const size_t start = run.out.find("\"crowd\":");
        const size_t end = run.out.find("\"timing\":");
        return run.out.substr(start, end - start);
    };
    EXPECT_EQ(crowdOf("9"), crowdOf("9"));
}

TEST_F(AssessCommand, PictureIsAnEightHundredBySixHundredPng) {
    const std::string out = (dir / "heat.png").string();
    const CommandRun run = runAssess({apartPath, "--units", "10", "--frames", "10", "--picture", out});
    ASSERT_EQ(run.code, 0) << run.err;
    std::ifstream in(out, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The header fields read below end at byte 23: an 8-byte signature, 4 bytes of chunk length, 4
    // of chunk type, then width and height with 4 each.
    ASSERT_GT(bytes.size(), 24u);
    EXPECT_EQ(bytes.substr(1, 3), "PNG");
    // Reads a big-endian number. Each char goes through uint8_t first, since a signed char of 0x80
    // or more would otherwise spread its sign over the higher bytes. Bytes 00 00 03 20 give 3 ×
    // 256 + 32 = 800.
    const auto be32 = [&](size_t at) {
        return (static_cast<uint32_t>(static_cast<uint8_t>(bytes[at])) << 24) |
               (static_cast<uint32_t>(static_cast<uint8_t>(bytes[at + 1])) << 16) |
               (static_cast<uint32_t>(static_cast<uint8_t>(bytes[at + 2])) << 8) |
               static_cast<uint32_t>(static_cast<uint8_t>(bytes[at + 3]));
    };
    EXPECT_EQ(be32(16), 800u);
    EXPECT_EQ(be32(20), 600u);

    // The directory "no" is never created, so the picture cannot be written, and that alone must
    // turn the status into 1.
    const CommandRun failed =
        runAssess({apartPath, "--units", "1", "--frames", "1", "--picture", (dir / "no" / "x.png").string()});
    EXPECT_EQ(failed.code, 1);
}

TEST_F(AssessCommand, TheProgramDispatchesIt) {
    const std::string binary = std::string(WAYGRID_BINARY_DIR) + "/waygrid";
    if (!fs::exists(binary)) GTEST_SKIP() << "the waygrid program is not built";
    const auto status = [&](const std::string& args) {
        // std::system returns a wait status, not the exit code, so it has to be unpacked; a child
        // that did not exit normally becomes -1.
        const int raw = std::system((binary + " " + args + " >/dev/null 2>&1").c_str());
        return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    };
    EXPECT_EQ(status("assess --help"), 0);
    EXPECT_EQ(status("assess"), 2);
    EXPECT_EQ(status("assess " + apartPath + " --units 5 --frames 5"), 0);
}

TEST(JsonString, KeepsUtf8AndEscapesTheRest) {
    const struct {
        std::string in, out;
    } cases[] = {
        {"Room A", "\"Room A\""},
        {"亲娘类", "\"亲娘类\""},
        {"a\"b\\c\nd", "\"a\\\"b\\\\c\\nd\""},
        {std::string("\x01", 1), "\"\\u0001\""},
        {"\xff\xfe", "\"\\u00ff\\u00fe\""}, // not UTF-8
        {"\xe4\xba", "\"\\u00e4\\u00ba\""}, // a cut sequence
    };
    for (const auto& c : cases) {
        EXPECT_EQ(jsonString(c.in), c.out);
        // The expected text must also be JSON that the reader accepts.
        EXPECT_TRUE(JsonReader(jsonString(c.in)).parse()) << c.out;
    }
}

} // namespace
} // namespace waygrid
