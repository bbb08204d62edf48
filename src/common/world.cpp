/*
 * Gives a World its initial services, tears down what it owns in a fixed order, and passes
 * messages on to whichever services are set at the time of the call.
 */
#include "common/world.h"

#include "units/move_entity.h"
#include "world/container.h"
#include "world/group.h"

namespace waygrid {

namespace {

// The services of a World nobody has given any: message boxes are dropped.
class SilentServices final : public Services {
public:
    void messageBox(std::string_view, std::optional<std::string_view>) override {}
    uint32_t timeStampTicks() override { return 0; }
    uint32_t tickCount() override { return 0; }
    void sleepMs(uint32_t) override {}
    std::optional<std::string> fileDialog(FileDialog, const std::string&) override { return std::nullopt; }
    std::optional<std::pair<int, int>> cursorPosition() override { return std::nullopt; }
};

// It has no state, so all Worlds can share it.
SilentServices silentServices;

}  // namespace

World::World() : services(&silentServices) {}

// Units go before containers so that their cells still exist while they unregister.
World::~World() {
    // Left to themselves the members would go in reverse order of declaration, with groups before
    // containers.
    moveEntities.clear();
    containers.clear();
    groups.clear();
}

void showMessage(World& world, std::string_view text) { world.services->messageBox(text, std::nullopt); }

void showMessage(World& world, std::string_view text, std::string_view caption) {
    world.services->messageBox(text, caption);
}

void showAiWarning(World& world, std::string_view text) {
    if (world.aiWarningsAsMessageBoxes)
        world.services->messageBox(text, std::nullopt);
    else
        world.services->logMessage(text);
}

// Compares addresses one by one, so the cost grows with the number of containers, and an index
// holds only while the list is unchanged.
int indexOfContainer(const World& world, const Container* container) {
    for (size_t i = 0; i < world.containers.size(); ++i)
        if (world.containers[i].get() == container) return static_cast<int>(i);
    return -1;
}

}  // namespace waygrid
