/*
 * Runs the render command inside the test process and checks what it returns: 0 for a written
 * picture or the help, 2 for arguments it refuses, 1 for a world or picture file that fails. The
 * fixture saves a fresh one-container world before a test and removes its folder afterwards.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "files/world_file.h"
#include "support/fixtures.h"

namespace waygrid {
namespace {

namespace fs = std::filesystem;

// Takes the strings by value because argv points into their buffers, which must stay alive and
// writable through the call. The closing null is not counted, so {worldPath, "-o"} gives an argc
// of 2, and no program name comes first.
int runRender(std::vector<std::string> args) {
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    return renderCommand(static_cast<int>(args.size()), argv.data());
}

class RenderCommand : public testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test processes that run side by side out of one another's folder.
        dir = fs::temp_directory_path() / ("waygrid_render_" + std::to_string(::getpid()));
        fs::create_directories(dir);
        worldPath = (dir / "world.aabb").string();
        test::TestWorld t;
        Container& c = test::makeDefaultContainer(t.world);
        test::addWall(t.world, c, {0, -10}, {0, 10});
        ASSERT_TRUE(writeWorld(t.world, worldPath));
    }
    void TearDown() override { fs::remove_all(dir); }

    fs::path dir;
    std::string worldPath;
};

TEST_F(RenderCommand, WritesAPictureInBothViews) {
    const std::string solid = (dir / "solid.png").string();
    const std::string wire = (dir / "wire.png").string();
    EXPECT_EQ(runRender({worldPath, "-o", solid}), 0);
    EXPECT_EQ(runRender({worldPath, "--wire", "--select", "0", "--camera", "0,100,0,0,1.5708", "-o", wire}),
              0);
    // The pixels are not compared; the size only rules out an empty or stub file.
    EXPECT_GT(fs::file_size(solid), 1000u);
    EXPECT_GT(fs::file_size(wire), 1000u);
}

TEST_F(RenderCommand, BadArgumentsExitWithUsage) {
    const std::string out = (dir / "out.png").string();
    const std::vector<std::vector<std::string>> bad = {
        {},
        {worldPath},
        {worldPath, "-o"},
        {"-o", out},
        {worldPath, "-o", out, "--frobnicate"},
        {worldPath, "-o", out, "--camera", "1,2,3"},
        {worldPath, "-o", out, "--camera", "1,2,3,4,x"},
        {worldPath, "-o", out, "--camera", "1,2,3,4,5,6"},
        {worldPath, "-o", out, "--select", "-1"},
        {worldPath, "-o", out, "--select", "1"}, // the world has one container
        {worldPath, worldPath, "-o", out},
    };
    for (const auto& args : bad) {
        std::string joined;
        for (const auto& a : args)
            joined += a + " ";
        EXPECT_EQ(runRender(args), 2) << joined;
    }
    // Several lists name a usable output before the bad word, and even those must leave no file
    // behind.
    EXPECT_FALSE(fs::exists(out));
    EXPECT_EQ(runRender({"--help"}), 0);
}

TEST_F(RenderCommand, AWorldThatCannotBeReadOrAPictureThatCannotBeWrittenFails) {
    EXPECT_EQ(runRender({(dir / "missing.aabb").string(), "-o", (dir / "x.png").string()}), 1);
    EXPECT_EQ(runRender({worldPath, "-o", (dir / "no-such-dir" / "x.png").string()}), 1);
}

} // namespace
} // namespace waygrid
