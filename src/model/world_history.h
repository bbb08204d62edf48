#pragma once

#include <cstddef>
#include <deque>
#include <memory>
#include <vector>

#include "model/world_image.h"

namespace waygrid {

struct World;

// Undo and redo over images of the whole model. A step keeps the world as it was just
// before a command and just after it; undo puts back the first, redo the second, so the
// units also go back to where they stood then. Steps nest: only the outermost one counts.
struct WorldHistory {
    struct Step {
        std::shared_ptr<const WorldImage> before;
        std::shared_ptr<const WorldImage> after;
    };

    // The bound: at most this many steps, and at most this many bytes of images (the
    // newest step is kept even when it alone is larger); the oldest steps go first.
    size_t maxSteps = 1000;
    size_t maxBytes = size_t{768} << 20;

    std::deque<Step> undoSteps;  // oldest first
    std::vector<Step> redoSteps; // next redo last

    // Of the step under way: the image before it and how deeply steps are nested.
    std::shared_ptr<const WorldImage> pending;
    int depth = 0;
    // The image taken or restored last: blocks of containers it shares with the next one.
    std::shared_ptr<const WorldImage> latest;
};

void beginStep(const World& world, WorldHistory& history);
// Ends the step begun last; the outermost one becomes an undo step when the model changed
// (the selection and query marks aside), which drops the redo list. True when it did.
bool endStep(const World& world, WorldHistory& history);

bool canUndo(const WorldHistory& history);
bool canRedo(const WorldHistory& history);
// False when there is nothing to take back (or to put back).
bool undo(World& world, WorldHistory& history);
bool redo(World& world, WorldHistory& history);
// Forgets every step.
void clearHistory(WorldHistory& history);

// Bytes the history's images hold (blocks shared between them counted once).
size_t historyBytes(const WorldHistory& history);

} // namespace waygrid
