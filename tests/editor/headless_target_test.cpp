#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "editor/headless_target.h"
#include "editor/main_window.h"
#include "model/world.h"
#include "platform/headless_services.h"

namespace waygrid::test {
namespace {

// Queued answers go to the file dialogs in order and an empty queue cancels; the message
// boxes reach the host's services and the editor's log on the way.
TEST(HeadlessTarget, FileDialogsTakeTheQueuedAnswersInOrder) {
    HeadlessServices services;
    HeadlessTarget target(services, 1);
    const std::string missing = testing::TempDir() + "/no_such_world.aabb";
    target.answerFileDialog(std::nullopt);
    target.answerFileDialog(missing);
    const size_t messagesAfter[] = {0, 1, 1};
    for (size_t open = 0; open < 3; ++open) {
        target.menu(kMenuOpen);
        ASSERT_EQ(services.messages.size(), messagesAfter[open]) << "after Open " << open + 1;
    }
    EXPECT_NE(services.messages[0].text.find("no_such_world.aabb"), std::string::npos)
        << services.messages[0].text;
    EXPECT_EQ(logSize(target.editor().instruments.log), 1u);
    EXPECT_EQ(target.world().containers.size(), 1u);
}

// A screenshot goes through the host's picture writer with the editor's camera; without a
// writer, or when it fails, the error names the file.
TEST(HeadlessTarget, ScreenshotsGoThroughTheHostsPictureWriter) {
    const struct {
        bool writer;
        bool writes;
        const char* error;
    } cases[] = {
        {false, false, "screenshot view.png: no picture device"},
        {true, false, "screenshot view.png: the disk is full"},
        {true, true, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.error);
        HeadlessServices services;
        const Camera* seenCamera = nullptr;
        std::string seenPath;
        PictureWriter writer;
        if (c.writer) {
            writer = [&](World&, const Camera& camera, const DrawOptions&, const std::string& path, double,
                         std::string& error) {
                seenCamera = &camera;
                seenPath = path;
                if (!c.writes) error = "the disk is full";
                return c.writes;
            };
        }
        HeadlessTarget target(services, 1, writer);
        std::string error;
        EXPECT_EQ(target.screenshot("view.png", error), c.writes);
        EXPECT_EQ(error, c.error);
        EXPECT_EQ(seenCamera, c.writer ? &target.editor().camera : nullptr);
        EXPECT_EQ(seenPath, c.writer ? "view.png" : "");
    }
}

} // namespace
} // namespace waygrid::test
