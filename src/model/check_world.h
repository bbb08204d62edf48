#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "common/vec.h"

namespace waygrid {

struct World;
struct Brush;
struct Container;

struct CheckWorldOptions {
    // Brushes whose points were edited after layout (the Brush Editor does not lay a brush
    // out again): their references may lie on the old outline, so only the reference
    // bookkeeping is checked for them, not that the references follow the current outline.
    const std::vector<const Brush*>* editedAfterLayout = nullptr;
};

// Follows a world from one step to the next (one editor action, one script line) and keeps
// the brushes whose outline (points or edge-line count) changed after they were laid out:
// the Brush Editor and the second click of a laid-out one-point brush do not lay a brush
// out again, so its references may stay on the old outline. Both edit the selected brush,
// so only that one is followed: a step costs what it changes, not what the world holds.
class OutlineEdits {
public:
    // After every step. `worldReplaced`: the step may have freed brushes and made new ones
    // at their addresses (New, Open).
    void update(const World& world, bool worldReplaced);
    const std::vector<const Brush*>& edited() const { return edited_; }
    // The edited brushes as (container index, brush index), and the state again from those
    // places after the world was rebuilt at new addresses (undo, redo).
    std::vector<std::pair<int32_t, int32_t>> editedPlaces(const World& world) const;
    void restore(const World& world, const std::vector<std::pair<int32_t, int32_t>>& places);
    CheckWorldOptions options() const { return CheckWorldOptions{&edited_}; }

private:
    struct Shape {
        std::vector<Vec2> points;
        int32_t pointCount = 0;
        int32_t edgeLineCount = 0; // the outline walks this many points
        bool laidOut = false;
    };
    static bool sameShape(const Shape& a, const Shape& b);
    static void takeShape(const Brush& brush, Shape& shape);

    // The brush selected after the last step, its container and its shape then.
    const Container* watchedContainer_ = nullptr;
    const Brush* watched_ = nullptr;
    Shape watchedShape_;
    std::vector<const Brush*> edited_;
    // The container of each edited brush and its shape when last seen: after a New or Open
    // that failed, the brushes are still the same; after one that replaced the world, a
    // new brush at an edited one's address has another shape or none.
    struct EditedBrush {
        const Container* container = nullptr;
        Shape shape;
    };
    std::vector<EditedBrush> editedIn_;
};

// Every broken invariant of the world as one readable line naming the item (container,
// cell, brush, waypoint, unit, group by index) and what is wrong; empty when the world is
// sound. Covers unit registrations, cell references, brush outlines, part lines and their
// partners, container links, groups, waypoint links and cell lists, and the selection.
std::vector<std::string> checkWorld(const World& world);
std::vector<std::string> checkWorld(const World& world, const CheckWorldOptions& options);

} // namespace waygrid
