/*
 * Brackets each edit between beginStep and endStep with two images of the model and moves the
 * resulting pairs between an undo and a redo list. Captures and restores leave their image in
 * history.latest, which the next capture compares its blocks against, so that neighbouring images
 * share what did not change. Begin and end calls must be balanced, because depth alone decides
 * which endStep closes the step.
 */
#include "model/world_history.h"

#include <cassert>

#include "model/world.h"

namespace waygrid {

namespace {

std::shared_ptr<const WorldImage> capture(const World& world, WorldHistory& history) {
    auto image = std::make_shared<WorldImage>();
    captureWorld(world, *image, history.latest.get());
    history.latest = image;
    return image;
}

void trim(WorldHistory& history) {
    while (history.undoSteps.size() > history.maxSteps)
        history.undoSteps.pop_front();
    // The size is worked out again after each removal, since dropping a step frees just the blocks
    // no other image holds.
    while (history.undoSteps.size() > 1 && historyBytes(history) > history.maxBytes)
        history.undoSteps.pop_front();
}

} // namespace

void beginStep(const World& world, WorldHistory& history) {
    if (history.depth++ == 0) history.pending = capture(world, history);
}

bool endStep(const World& world, WorldHistory& history) {
    assert(history.depth > 0);
    if (history.depth == 0 || --history.depth > 0) return false;
    std::shared_ptr<const WorldImage> before = std::move(history.pending);
    std::shared_ptr<const WorldImage> after = capture(world, history);
    // An unchanged model returns before the redo list is cleared, so a command without effect does
    // not cost the user the redo steps.
    if (sameModel(*before, *after)) return false;
    history.redoSteps.clear();
    history.undoSteps.push_back({std::move(before), std::move(after)});
    trim(history);
    return true;
}

bool canUndo(const WorldHistory& history) { return !history.undoSteps.empty(); }
bool canRedo(const WorldHistory& history) { return !history.redoSteps.empty(); }

bool undo(World& world, WorldHistory& history) {
    if (history.undoSteps.empty()) return false;
    WorldHistory::Step step = std::move(history.undoSteps.back());
    history.undoSteps.pop_back();
    restoreWorld(world, *step.before);
    // The world now equals this image, so the next capture can reuse its blocks.
    history.latest = step.before;
    history.redoSteps.push_back(std::move(step));
    return true;
}

bool redo(World& world, WorldHistory& history) {
    if (history.redoSteps.empty()) return false;
    WorldHistory::Step step = std::move(history.redoSteps.back());
    history.redoSteps.pop_back();
    restoreWorld(world, *step.after);
    history.latest = step.after;
    history.undoSteps.push_back(std::move(step));
    return true;
}

void clearHistory(WorldHistory& history) {
    history.undoSteps.clear();
    history.redoSteps.clear();
    history.pending.reset();
    history.latest.reset();
    history.depth = 0;
}

size_t historyBytes(const WorldHistory& history) {
    // Each image counts its blocks by their share, so shared blocks add up to their size
    // once; an image held twice (a step's after and the next one's latest) counts once.
    size_t total = 0;
    auto add = [&](const std::shared_ptr<const WorldImage>& image) {
        // A 1000-byte image held by two steps is added twice as 500. The parameter is a reference,
        // so the call itself does not raise the use count.
        if (image) total += image->bytes() / static_cast<size_t>(image.use_count());
    };
    for (const auto& step : history.undoSteps) {
        add(step.before);
        add(step.after);
    }
    for (const auto& step : history.redoSteps) {
        add(step.before);
        add(step.after);
    }
    add(history.pending);
    add(history.latest);
    return total;
}

} // namespace waygrid
