#include "support/editor/random_session.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <memory>
#include <random>
#include <sstream>

#include "editor/dialogs.h"
#include "editor/headless_target.h"
#include "editor/keyboard.h"
#include "editor/main_window.h"
#include "editor/mouse_editing.h"
#include "editor/session_recording.h"
#include "model/check_world.h"
#include "model/world.h"
#include "model/world_image.h"
#include "platform/headless_services.h"
#include "support/world_files.h"
#include "units/move_entity.h"
#include "world/brush.h"
#include "world/container.h"
#include "world/group.h"
#include "world/shapes.h"
#include "world/waypoint.h"

namespace waygrid::test {

namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// Texts of message boxes that only a broken registration can show.
constexpr const char* kBrokenInvariantMessages[] = {"重复了，我没加", "没有引用咋删"};

// ---- Degenerate world files -------------------------------------------------------------

using files::Bytes;

constexpr uint32_t kWallFlags = kBrushCollide | kBrushMakeWayPoints;

// A container's name and header, flat or with every corner at height `corner`.
Bytes& container(Bytes& bytes, const char* name, Vec3 position, uint16_t width, uint16_t height, float size,
                 float yaw = 0.0f, float corner = 0.0f) {
    return bytes.name(name).header(position, width, height, size, yaw, corner, corner, corner, corner);
}

// A part line a → b, 0.1 thick on the side away from its far side.
Bytes& thinPartLine(Bytes& bytes, Vec2 a, Vec2 b, int32_t link, uint32_t flags = kBrushMakeWayPoints) {
    const EdgeLine e = lineThrough(a, b);
    const Vec2 n{e.a, e.b};
    return bytes.partLine(a, b, b - n * 0.1f, a - n * 0.1f, flags, link);
}

struct DegenerateFile {
    const char* name;
    std::vector<uint8_t> bytes;
};

std::vector<DegenerateFile> degenerateFiles() {
    std::vector<DegenerateFile> files;
    {
        Bytes b; // a wall whose edge has no direction beside a sound one
        container(b.i32(1).i32(1), "coincident", {0, 0, 0}, 16, 16, 1.0f).i32(3);
        b.plainBrush({{-2, -2}, {-2, -2}, {-2, -2.1f}, {-2, -2.1f}}, kWallFlags);
        b.plainBrush({{1, 1}, {3, 1}, {3, 0.9f}, {1, 0.9f}}, kWallFlags);
        b.plainBrush({{4, 4}, {4, 4}}, kWallFlags);
        b.waypoints({{0, 5}, {-5, -5}});
        files.push_back({"coincident.aabb", b.data});
    }
    {
        Bytes b; // non-finite brush points and waypoints, and waypoints off the grid
        container(b.i32(1).i32(2), "nan items", {0, 0, 0}, 16, 16, 1.0f).i32(3);
        b.plainBrush({{kNaN, 0}, {1, 0}, {1, 1}}, kWallFlags);
        thinPartLine(b, {7.9f, -3}, {7.9f, kInf}, 1);
        b.plainBrush({{-3, -3}, {-1, -3}, {-1, -1}, {-3, -1}}, kWallFlags);
        b.waypoints({{100, 0}, {kNaN, 1}, {0, 8.0f}, {2, 2}, {-8.0f, -8.0f}});
        container(b, "beside", {16, 0, 0}, 16, 16, 1.0f).i32(1);
        thinPartLine(b, {-7.9f, 3}, {-7.9f, -3}, 0);
        b.waypoints({{-6, 0}});
        files.push_back({"nan_items.aabb", b.data});
    }
    {
        Bytes b; // cell size zero: the file is refused
        container(b.i32(1).i32(1), "flat", {0, 0, 0}, 8, 8, 0.0f).i32(0).waypoints({});
        files.push_back({"zero_size.aabb", b.data});
    }
    {
        Bytes b; // negative cell size with no cells
        container(b.i32(1).i32(1), "negative", {0, 0, 0}, 0, 0, -2.0f).i32(0).waypoints({});
        files.push_back({"negative_size.aabb", b.data});
    }
    {
        Bytes b; // non-finite header values
        container(b.i32(1).i32(2), "ok", {0, 0, 0}, 8, 8, 1.0f).i32(0).waypoints({});
        container(b, "nan", {kNaN, 0, 0}, 8, 8, 1.0f, kInf, kNaN).i32(0).waypoints({});
        files.push_back({"nan_header.aabb", b.data});
    }
    {
        Bytes b; // two linked rooms, cut short in the middle of the second
        container(b.i32(1).i32(2), "left", {-8, 0, 0}, 16, 16, 1.0f).i32(2);
        thinPartLine(b, {7.9f, -3}, {7.9f, 3}, 1);
        b.plainBrush({{-2, -2}, {2, -2}, {2, -1.9f}, {-2, -1.9f}}, kWallFlags);
        b.waypoints({{5, 0}, {-5, 0}});
        container(b, "right", {8, 0, 0}, 16, 16, 1.0f).i32(1);
        const std::vector<uint8_t> full = b.data;
        thinPartLine(b, {-7.9f, 3}, {-7.9f, -3}, 0);
        b.waypoints({{-5, 0}});
        files.push_back({"linked_rooms.aabb", b.data});
        files.push_back({"truncated.aabb", std::vector<uint8_t>(full.begin(), full.end() - 6)});
    }
    {
        Bytes b; // unknown brush kind, a part line with 3 points and absurd counts
        container(b.i32(1).i32(1), "odd", {0, 0, 0}, 8, 8, 1.0f).i32(2);
        b.i32(7).i32(2).f32(0).f32(0).f32(1).f32(1).u32(0);
        b.i32(1).i32(3);
        files.push_back({"odd_kinds.aabb", b.data});
        Bytes c;
        container(c.i32(1).i32(0x7fffffff), "many", {0, 0, 0}, 8, 8, 1.0f).i32(0x7fffffff);
        files.push_back({"huge_counts.aabb", c.data});
        files.push_back({"negative_count.aabb", Bytes().i32(1).i32(-3).data});
    }
    {
        Bytes b; // links to itself, out of range and in 16 bits only
        container(b.i32(1).i32(1), "self", {0, 0, 0}, 16, 16, 1.0f, 0.5f, 1.0f).i32(3);
        thinPartLine(b, {7.9f, -3}, {7.9f, 3}, 0, kBrushBoundary);
        thinPartLine(b, {-7.9f, 3}, {-7.9f, -3}, 5);
        thinPartLine(b, {0, 7.9f}, {1, 7.9f}, 0x10000);
        b.waypoints({{1, 1}});
        files.push_back({"odd_links.aabb", b.data});
    }
    return files;
}

// ---- Actions ----------------------------------------------------------------------------

// One line of a session, run on the headless target exactly as the script runner runs the
// same line, and written as that line.
struct Action {
    enum Kind : uint8_t {
        Menu,            // menu POPUP/ITEM
        File,            // file PATH | file cancel
        ContainerAnswer, // container-editor FIELD=VALUE …
        BrushAnswer,     // brush-editor P0=X,Z … Boundary=0/1 …
        PanelGroup,      // panel group I
        PanelContainer,  // panel container I
        PanelControl,    // panel check LABEL | panel radio LABEL
        Click,           // click X Z
        Press,           // press X Z
        Move,            // move X Z
        Release,         // release
        RightClick,      // rclick X Z
        Key,             // key NAME
        Frames,          // frames N
        Seed,            // seed N
        FlatClick,       // a click with a ray parallel to the ground (no script line)
        Compare,         // two saved files must be equal (no script line)
        Undo,            // undo
        Redo,            // redo
    };
    Kind kind = Menu;
    int number = 0;
    Vec3 point;
    std::string text; // menu path, file path, key name
    std::optional<std::string> path;
    std::optional<std::string> otherPath;
    EditorAnswer answer;
};

std::string number(float v) {
    if (std::isnan(v)) return "nan";
    if (std::isinf(v)) return v > 0 ? "inf" : "-inf";
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.9g", static_cast<double>(v));
    return buffer;
}

std::string quoted(const std::string& text) { return "\"" + text + "\""; }

std::string lineOf(const Action& a) {
    const std::string point = number(a.point.x) + " " + number(a.point.z);
    switch (a.kind) {
    case Action::Menu:
        return "menu " + quoted(a.text);
    case Action::File:
        return a.path ? "file " + quoted(*a.path) : "file cancel";
    case Action::ContainerAnswer: {
        std::string line = "container-editor";
        for (const auto& [field, value] : a.answer)
            line += std::string(" ") + containerFieldLabel(static_cast<ContainerField>(field)) + "=" +
                    quoted(value);
        return line;
    }
    case Action::BrushAnswer: {
        std::string line = "brush-editor";
        for (size_t i = 0; i < a.answer.size(); ++i) {
            const auto& [field, value] = a.answer[i];
            if (field < 2 * kBrushEditorPoints) {
                // x and z of a point travel together as Pi=X,Z
                line += " P" + std::to_string(field / 2) + "=" + quoted(value + "," + a.answer[i + 1].second);
                ++i;
            } else {
                const char* boxes[] = {"Boundary", "Collide", "MakeWayPoints"};
                line += std::string(" ") + boxes[field - 2 * kBrushEditorPoints] + "=" + value;
            }
        }
        return line;
    }
    case Action::PanelGroup:
        return "panel group " + std::to_string(a.number);
    case Action::PanelContainer:
        return "panel container " + std::to_string(a.number);
    case Action::PanelControl: {
        const PanelControl control = static_cast<PanelControl>(a.number);
        return std::string(panelControlIsCheckBox(control) ? "panel check " : "panel radio ") +
               quoted(panelControlLabel(control));
    }
    case Action::Click:
        return "click " + point;
    case Action::Press:
        return "press " + point;
    case Action::Move:
        return "move " + point;
    case Action::Release:
        return "release";
    case Action::RightClick:
        return "rclick " + point;
    case Action::Key:
        return "key " + a.text;
    case Action::Frames:
        return "frames " + std::to_string(a.number);
    case Action::Seed:
        return "seed " + std::to_string(static_cast<uint32_t>(a.number));
    case Action::FlatClick:
        return "# a left click with a ray parallel to the ground from " + number(a.point.x) + " " +
               number(a.point.y) + " " + number(a.point.z);
    case Action::Compare:
        return "# the files " + *a.path + " and " + *a.otherPath + " must be equal";
    case Action::Undo:
        return "undo";
    case Action::Redo:
        return "redo";
    }
    return "";
}

// ---- Generator --------------------------------------------------------------------------

constexpr const char* kMouseActionItems[] = {
    "Insert Container", "Insert Partline", "Insert Road",     "Insert Unit",
    "Insert Wall",      "Insert WayPoint", "Select Brush",    "Select Container",
    "Select Road",      "Select Unit",     "Select WayPoint",
};
constexpr const char* kKeys[] = {"Left", "Right", "Up",     "Down", "PageUp", "PageDown",
                                 "Q",    "E",     "Delete", "B",    "C"};

class ActionGenerator {
public:
    ActionGenerator(uint32_t seed, const Editor& editor, std::string directory, int unitBudget)
        : rng_(seed), editor_(editor), world_(editor.world), directory_(std::move(directory)),
          unitBudget_(unitBudget) {}

    // The lines of one user action (a dialog answer comes with the command that opens it).
    std::vector<Action> next() {
        std::vector<Action> out;
        const int roll = uniform(0, 999);
        int bound = 0;
        auto band = [&](int width) {
            bound += width;
            return roll < bound;
        };
        if (band(80))
            out.push_back(menu(std::string("MouseAction/") + kMouseActionItems[mouseActionIndex()]));
        else if (band(150))
            out.push_back(pointAction(Action::Click));
        else if (band(120))
            clickPair(out);
        else if (band(25))
            drag(out);
        else if (band(25))
            out.push_back(pointAction(Action::RightClick));
        else if (band(25))
            orderUnit(out);
        else if (band(30))
            selectAndDelete(out);
        else if (band(80))
            out.push_back(key(kKeys[uniform(0, 10)]));
        else if (band(50))
            out.push_back(menu("Make/Layout Brush"));
        else if (band(40))
            out.push_back(menu("Make/BuildWayPoints"));
        else if (band(15))
            out.push_back(menu("Make/ReConnectWayPoints"));
        else if (band(30))
            mergeInto(out);
        else if (band(30))
            out.push_back(menu("Make/Random Path"));
        else if (band(3))
            out.push_back(menu("Make/Statistics"));
        else if (band(5))
            out.push_back(static_cast<int>(world_.moveEntities.size()) < unitBudget_
                              ? menu("Make/PutUnit(BigWorld Only)")
                              : menu("Make/Random Path"));
        else if (band(30)) {
            // Deleting the last containers empties the world: now and then, not every time.
            if (editor_.mouseAction == kSelectContainer && world_.containers.size() <= 2 && chance(70))
                clickPair(out);
            else
                out.push_back(menu("Edit/Delete"));
        } else if (band(50))
            containerEditor(out);
        else if (band(20))
            brushEditor(out);
        else if (band(30))
            selectAndEditBrush(out);
        else if (band(45))
            panelList(out);
        else if (band(20))
            out.push_back(panelControl());
        else if (band(60))
            out.push_back(
                frames(chance(6) && world_.moveEntities.size() < 300 ? uniform(100, 400) : uniform(1, 12)));
        else if (band(20))
            fileCommand(out);
        else if (band(6))
            roundTrip(out);
        else if (band(1))
            out.push_back(menu("File/New"));
        else if (band(5))
            out.push_back(flatClick());
        else
            out.push_back(seed(static_cast<uint32_t>(uniform(0, 1 << 30))));
        return out;
    }

    static Action menu(std::string path) {
        Action a;
        a.kind = Action::Menu;
        a.text = std::move(path);
        return a;
    }
    static Action seed(uint32_t value) {
        Action a;
        a.kind = Action::Seed;
        a.number = static_cast<int>(value);
        return a;
    }

private:
    int uniform(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng_); }
    float uniformReal(float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(rng_); }
    bool chance(int percent) { return uniform(0, 99) < percent; }

    // Inserting and selecting come up more often than the actions that do little.
    int mouseActionIndex() {
        static constexpr int kWeights[] = {1, 4, 1, 4, 6, 4, 3, 4, 1, 3, 2};
        return std::discrete_distribution<int>(std::begin(kWeights), std::end(kWeights))(rng_);
    }

    static Action key(const char* name) {
        Action a;
        a.kind = Action::Key;
        a.text = name;
        return a;
    }
    static Action frames(int count) {
        Action a;
        a.kind = Action::Frames;
        a.number = count;
        return a;
    }
    static Action file(std::optional<std::string> path) {
        Action a;
        a.kind = Action::File;
        a.path = std::move(path);
        return a;
    }

    const Container* someContainer() {
        if (world_.containers.empty()) return nullptr;
        if (world_.selectedContainer && chance(70)) return world_.selectedContainer;
        return world_
            .containers[static_cast<size_t>(uniform(0, static_cast<int>(world_.containers.size()) - 1))]
            .get();
    }

    // A world point over a container (now and then just beyond its edge, its corner, or
    // nowhere); a repeat of the last point makes coincident clicks.
    Vec3 worldPoint() {
        if (lastPoint_ && chance(15)) return *lastPoint_;
        Vec3 point;
        if (chance(2)) {
            const float odd[] = {kNaN, kInf, -kInf, 1e30f, -1e30f, 3.4e38f};
            point = {odd[uniform(0, 5)], 0.0f, uniformReal(-10.0f, 10.0f)};
        } else if (const Container* c = someContainer()) {
            const float spread = chance(8) ? 1.3f : 1.0f;
            Vec3 local{uniformReal(-c->halfExtentX, c->halfExtentX) * spread, 0.0f,
                       uniformReal(-c->halfExtentZ, c->halfExtentZ) * spread};
            if (chance(5)) local = {-c->halfExtentX, 0.0f, -c->halfExtentZ};
            point = localToWorld(*c, local);
            point.y = 0.0f;
        } else {
            point = {uniformReal(-100.0f, 100.0f), 0.0f, uniformReal(-100.0f, 100.0f)};
        }
        // Through the text of the line and back, so that a replayed script gives the same.
        point.x = std::strtof(number(point.x).c_str(), nullptr);
        point.z = std::strtof(number(point.z).c_str(), nullptr);
        lastPoint_ = point;
        return point;
    }

    Action pointAt(Action::Kind kind, const Container& c, Vec2 local) {
        Action a;
        a.kind = kind;
        const Vec3 w = localToWorld(c, {local.x, 0.0f, local.z});
        a.point = {std::strtof(number(w.x).c_str(), nullptr), 0.0f,
                   std::strtof(number(w.z).c_str(), nullptr)};
        lastPoint_ = a.point;
        return a;
    }

    // Two clicks of the current mouse action, the second a few units from the first (or on
    // it): walls, part lines (often along a border of the grid) and road tests.
    void clickPair(std::vector<Action>& out) {
        const Container* c = someContainer();
        if (!c) {
            out.push_back(pointAction(Action::Click));
            return;
        }
        const float hx = c->halfExtentX, hz = c->halfExtentZ;
        Vec2 p{uniformReal(-hx, hx), uniformReal(-hz, hz)};
        Vec2 q = p + Vec2{uniformReal(-12.0f, 12.0f), uniformReal(-12.0f, 12.0f)};
        if (editor_.mouseAction == kInsertPartline && chance(60)) {
            // Along one border, running so that its far side faces out of the grid.
            const float along = uniformReal(0.3f, 0.9f);
            const float length = uniformReal(2.0f, 12.0f);
            switch (uniform(0, 3)) {
            case 0:
                p = {hx * along, -length / 2};
                q = {hx * along, length / 2};
                break;
            case 1:
                p = {-hx * along, length / 2};
                q = {-hx * along, -length / 2};
                break;
            case 2:
                p = {length / 2, hz * along};
                q = {-length / 2, hz * along};
                break;
            default:
                p = {-length / 2, -hz * along};
                q = {length / 2, -hz * along};
                break;
            }
        }
        if (chance(8)) q = p;
        out.push_back(pointAt(Action::Click, *c, p));
        out.push_back(pointAt(Action::Click, *c, q));
    }

    // Select Unit on a unit, perhaps another container as the goal, then the right-button
    // order onto a point of the selected container.
    void orderUnit(std::vector<Action>& out) {
        if (world_.moveEntities.empty()) {
            out.push_back(pointAction(Action::RightClick));
            return;
        }
        const MoveEntity& unit = *world_.moveEntities[static_cast<size_t>(
            uniform(0, static_cast<int>(world_.moveEntities.size()) - 1))];
        out.push_back(menu("MouseAction/Select Unit"));
        out.push_back(menu("MouseAction/Select Container"));
        out.push_back(pointAt(Action::Click, *unit.container, unit.position));
        out.push_back(menu("MouseAction/Select Unit"));
        out.push_back(pointAt(Action::Click, *unit.container, unit.position));
        if (chance(50)) {
            Action goal;
            goal.kind = Action::PanelContainer;
            goal.number = uniform(0, static_cast<int>(world_.containers.size()) - 1);
            out.push_back(goal);
        }
        out.push_back(pointAction(Action::RightClick));
        if (chance(50)) out.push_back(frames(uniform(20, 120)));
    }

    // Select an existing brush, waypoint, unit or container with its mouse action, then
    // Delete (the menu or the key).
    void selectAndDelete(std::vector<Action>& out) {
        const Container* c = world_.selectedContainer;
        const int kind = uniform(0, 3);
        if (kind == 0 && c && !c->brushes.empty()) {
            const Brush& b =
                *c->brushes[static_cast<size_t>(uniform(0, static_cast<int>(c->brushes.size()) - 1))];
            Vec2 p = b.pointCount > 1 ? (b.points[0] + b.points[1]) * 0.5f : b.points[0];
            out.push_back(menu("MouseAction/Select Brush"));
            out.push_back(pointAt(Action::Click, *c, isFinite(p) ? p : Vec2{}));
        } else if (kind == 1 && c && !c->waypoints.empty()) {
            const WayPoint& w =
                *c->waypoints[static_cast<size_t>(uniform(0, static_cast<int>(c->waypoints.size()) - 1))];
            out.push_back(menu("MouseAction/Select WayPoint"));
            out.push_back(pointAt(Action::Click, *c, w.position));
        } else if (kind == 2 && !world_.moveEntities.empty()) {
            const MoveEntity& u = *world_.moveEntities[static_cast<size_t>(
                uniform(0, static_cast<int>(world_.moveEntities.size()) - 1))];
            out.push_back(menu("MouseAction/Select Container"));
            out.push_back(pointAt(Action::Click, *u.container, u.position));
            out.push_back(menu("MouseAction/Select Unit"));
            out.push_back(pointAt(Action::Click, *u.container, u.position));
        } else if (world_.containers.size() > 1) {
            const Container& victim = *world_.containers[static_cast<size_t>(
                uniform(0, static_cast<int>(world_.containers.size()) - 1))];
            out.push_back(menu("MouseAction/Select Container"));
            out.push_back(pointAt(Action::Click, victim, {0.0f, 0.0f}));
        } else {
            return;
        }
        out.push_back(chance(50) ? menu("Edit/Delete") : key("Delete"));
    }

    // MergeInto, then a click on another container (the destination).
    void mergeInto(std::vector<Action>& out) {
        out.push_back(menu("Make/MergeInto"));
        if (!world_.containers.empty()) {
            const Container& c = *world_.containers[static_cast<size_t>(
                uniform(0, static_cast<int>(world_.containers.size()) - 1))];
            out.push_back(pointAt(Action::Click, c,
                                  {uniformReal(-c.halfExtentX, c.halfExtentX) * 0.9f,
                                   uniformReal(-c.halfExtentZ, c.halfExtentZ) * 0.9f}));
        }
        if (chance(60)) out.push_back(menu("MouseAction/Select Container"));
    }

    // Select Brush on a brush of the selected container, then the Brush Editor on it.
    void selectAndEditBrush(std::vector<Action>& out) {
        const Container* c = world_.selectedContainer;
        if (!c || c->brushes.empty()) {
            brushEditor(out);
            return;
        }
        const Brush& b =
            *c->brushes[static_cast<size_t>(uniform(0, static_cast<int>(c->brushes.size()) - 1))];
        Vec2 p = b.pointCount > 0 ? b.points[0] : Vec2{};
        if (b.pointCount > 1) p = (b.points[0] + b.points[1]) * 0.5f;
        if (!isFinite(p)) p = {};
        out.push_back(menu("MouseAction/Select Brush"));
        out.push_back(pointAt(Action::Click, *c, p));
        brushEditor(out, &b);
    }

    Action pointAction(Action::Kind kind) {
        Action a;
        a.kind = kind;
        a.point = worldPoint();
        return a;
    }

    Action flatClick() {
        Action a = pointAction(Action::FlatClick);
        a.point.y = std::strtof(number(uniformReal(-5.0f, 50.0f)).c_str(), nullptr);
        return a;
    }

    void drag(std::vector<Action>& out) {
        out.push_back(pointAction(Action::Press));
        const int moves = uniform(1, 6);
        for (int i = 0; i < moves; ++i)
            out.push_back(pointAction(Action::Move));
        if (chance(90)) {
            Action release;
            release.kind = Action::Release;
            out.push_back(release);
        }
    }

    std::string fieldNumber(float usual) {
        if (!chance(12)) return number(usual);
        const char* odd[] = {"nan", "inf", "-inf", "abc", "", "1e39", "-0", "3.4e38", "0x10", "1,5"};
        return odd[uniform(0, 9)];
    }

    std::string cellCount() {
        if (chance(80)) return std::to_string(uniform(0, 40));
        const char* odd[] = {"0",     "32767", "32768", "40000", "65535",
                             "65536", "-1",    "abc",   "1e3",   "99999999999"};
        return odd[uniform(0, 9)];
    }

    void containerEditor(std::vector<Action>& out) {
        Action a;
        a.kind = Action::ContainerAnswer;
        auto field = [&](ContainerField f, std::string value) { a.answer.emplace_back(f, std::move(value)); };
        const bool creating = !world_.selectedContainer && !world_.selectedGroup;
        bool placed = false;
        if (creating || chance(20)) {
            // A new container: a small grid so that sessions stay quick; the odd values try
            // the refusals, and a huge count in one direction comes with one or two in the other.
            std::string width = cellCount();
            std::string height = cellCount();
            if (width.size() > 3 && !chance(30)) height = std::to_string(uniform(0, 2));
            if (height.size() > 3 && !chance(30)) width = std::to_string(uniform(0, 2));
            field(kFieldWidth, width);
            field(kFieldHeight, height);
            const char* sizes[] = {"0", "-1", "nan", "inf", "1e-30", "1e30", "abc"};
            const float size = uniformReal(0.5f, 4.0f);
            field(kFieldSize, chance(15) ? sizes[uniform(0, 6)] : number(size));
            // Often beside an existing container, overlapping it by one cell, so that part
            // lines on the shared border can lead from one into the other.
            const Container* c = someContainer();
            const int w = std::atoi(width.c_str());
            if (c && creating && width.size() <= 2 && height.size() <= 2 && chance(60)) {
                const float newHalfX = static_cast<float>(w) * size * 0.5f;
                const float side = chance(50) ? 1.0f : -1.0f;
                field(kFieldX, number(c->position.x + side * (c->halfExtentX + newHalfX - size)));
                field(kFieldZ, number(c->position.z + uniformReal(-4.0f, 4.0f)));
                placed = true;
            }
        }
        if (!placed && chance(creating ? 80 : 40)) {
            field(kFieldX, fieldNumber(uniformReal(-80.0f, 80.0f)));
            field(kFieldZ, fieldNumber(uniformReal(-80.0f, 80.0f)));
        }
        if (chance(30)) field(kFieldY, fieldNumber(uniformReal(-3.0f, 3.0f)));
        if (chance(placed ? 5 : 30)) field(kFieldYaw, fieldNumber(uniformReal(-3.2f, 3.2f)));
        if (chance(25)) {
            field(kFieldUpLeft, fieldNumber(uniformReal(-2.0f, 2.0f)));
            field(kFieldDownRight, fieldNumber(uniformReal(-2.0f, 2.0f)));
        }
        if (chance(10))
            field(kFieldName, chance(50) ? "a name that is longer than thirty-two bytes" : "room");
        out.push_back(std::move(a));
        out.push_back(chance(50) ? menu("Edit/Container") : key("C"));
    }

    void brushEditor(std::vector<Action>& out, const Brush* expected = nullptr) {
        Action a;
        a.kind = Action::BrushAnswer;
        const Brush* brush = expected ? expected : world_.selectedItem.brush();
        const int shown = brush ? std::min(brush->pointCount, kBrushEditorPoints) : 0;
        for (int i = 0; i < shown; ++i) {
            if (!chance(60)) continue;
            const Vec2 p = brush->points[static_cast<size_t>(i)];
            std::string x = number(p.x + uniformReal(-1.5f, 1.5f));
            std::string z = number(p.z + uniformReal(-1.5f, 1.5f));
            if (chance(15) && shown > 1) { // equal to the next point: that edge has no direction
                const Vec2 q = brush->points[static_cast<size_t>((i + 1) % shown)];
                x = number(q.x);
                z = number(q.z);
            } else if (chance(8)) {
                const char* odd[] = {"nan", "inf", "abc", "1e38", ""};
                x = odd[uniform(0, 4)];
            }
            a.answer.emplace_back(2 * i, x);
            a.answer.emplace_back(2 * i + 1, z);
        }
        for (int box = 0; box < 3; ++box)
            if (chance(40)) a.answer.emplace_back(2 * kBrushEditorPoints + box, chance(50) ? "1" : "0");
        out.push_back(std::move(a));
        out.push_back(chance(50) ? menu("Edit/Brush") : key("B"));
    }

    void panelList(std::vector<Action>& out) {
        Action a;
        const bool group = chance(35);
        a.kind = group ? Action::PanelGroup : Action::PanelContainer;
        const int size = static_cast<int>(group ? world_.groups.size() : world_.containers.size());
        a.number = chance(90) && size > 0 ? uniform(0, size - 1) : uniform(-2, size + 2);
        out.push_back(std::move(a));
    }

    Action panelControl() {
        Action a;
        a.kind = Action::PanelControl;
        a.number = uniform(0, kPanelControlCount - 1);
        return a;
    }

    std::string path() {
        const int roll = uniform(0, 99);
        if (roll < 55) return directory_ + "/world" + std::to_string(uniform(0, 2)) + ".aabb";
        if (roll < 80) {
            const auto& names = degenerateWorldFileNames();
            return directory_ + "/" +
                   names[static_cast<size_t>(uniform(0, static_cast<int>(names.size()) - 1))];
        }
        if (roll < 88) return directory_ + "/missing.aabb";
        if (roll < 94) return directory_; // a directory, not a file
        return directory_ + "/no/such/folder/world.aabb";
    }

    void fileCommand(std::vector<Action>& out) {
        const char* commands[] = {"File/Save", "File/Open", "File/OpenGroup"};
        out.push_back(file(chance(8) ? std::nullopt : std::optional<std::string>(path())));
        const int roll = uniform(0, 99);
        out.push_back(menu(commands[roll < 45 ? 0 : roll < 70 ? 1 : 2]));
    }

    // Save, Open, Save, Open, Save: after one load the saved file must stay the same.
    void roundTrip(std::vector<Action>& out) {
        const std::string a = directory_ + "/trip_a.aabb";
        const std::string b = directory_ + "/trip_b.aabb";
        const std::string c = directory_ + "/trip_c.aabb";
        for (const auto& [path, command] : {std::pair{a, "File/Save"},
                                            {a, "File/Open"},
                                            {b, "File/Save"},
                                            {b, "File/Open"},
                                            {c, "File/Save"}}) {
            out.push_back(file(path));
            out.push_back(menu(command));
        }
        Action compare;
        compare.kind = Action::Compare;
        compare.path = b;
        compare.otherPath = c;
        out.push_back(std::move(compare));
    }

    std::mt19937 rng_;
    const Editor& editor_;
    const World& world_;
    std::string directory_;
    int unitBudget_;
    std::optional<Vec3> lastPoint_;
};

// ---- Running actions with the checks ------------------------------------------------------

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Headless services that do not sleep: the tick calibration of a session's first frames
// would wait a tenth of a second at every replay while a failure is shrunk.
class SessionServices final : public HeadlessServices {
public:
    void sleepMs(uint32_t) override {}
};

// The headless editor of the script runner, with checkWorld after every action. With
// `followSteps`, it also keeps the world as it was before and after every undo step, and
// checks that each undo and redo puts back exactly that world.
class CheckedSession {
public:
    CheckedSession(uint32_t seed, bool followSteps) : target_(services_, seed), followSteps_(followSteps) {
        tracker_.update(target_.world(), false);
    }

    // Steps that undo can take back now, as far as this session followed them.
    int stepsToUndo() { return static_cast<int>(std::min(done_, target_.editor().history.undoSteps.size())); }

    const Editor& editor() { return target_.editor(); }
    const World& world() { return target_.world(); }
    int linesRun() const { return linesRun_; }
    uint64_t framesRun() { return target_.editor().instruments.simulation.simulatedFrames; }

    // Runs one action; the failure, or empty.
    std::string run(const Action& a) {
        const size_t messagesBefore = services_.messages.size();
        World& world = target_.world();
        // The world as this action finds it: the start of a step it makes, and the end of a
        // drag it ends by making one of its own.
        Snapshot start;
        const WorldHistory& history = target_.editor().history;
        const bool dragAtStart = target_.editor().dragStepOpen;
        const WorldImage* lastAfter =
            history.undoSteps.empty() ? nullptr : history.undoSteps.back().after.get();
        if (followSteps_ && a.kind != Action::Undo && a.kind != Action::Redo) start = snapshotOf(world);
        const Vec2 point{a.point.x, a.point.z};
        switch (a.kind) {
        case Action::Menu:
            target_.menu(findMenuCommand(a.text));
            break;
        case Action::File:
            target_.answerFileDialog(a.path);
            break;
        case Action::ContainerAnswer:
            target_.answerContainerEditor(a.answer);
            break;
        case Action::BrushAnswer:
            target_.answerBrushEditor(a.answer);
            break;
        case Action::PanelGroup:
            target_.panelGroup(a.number);
            break;
        case Action::PanelContainer:
            target_.panelContainer(a.number);
            break;
        case Action::PanelControl:
            target_.panelControl(static_cast<PanelControl>(a.number));
            break;
        case Action::Click:
            target_.leftDown(point);
            target_.leftUp();
            break;
        case Action::Press:
            target_.leftDown(point);
            break;
        case Action::Move:
            target_.cursorMove(point);
            break;
        case Action::Release:
            target_.leftUp();
            break;
        case Action::RightClick:
            target_.rightClick(point);
            break;
        case Action::Key:
            target_.key(findVirtualKey(a.text));
            break;
        case Action::Frames:
            target_.frames(a.number);
            break;
        case Action::Seed: {
            // As the script runner seeds: a recording writes the line.
            RecordedCommand recorded(target_.editor(), lineOf(a));
            world.random.seed(static_cast<uint32_t>(a.number));
            break;
        }
        case Action::FlatClick: {
            // No script line gives this ray: the mouse handlers take it directly.
            const Ray ray{a.point, {1.0f, 0.0f, 0.5f}};
            mouseMoved(target_.editor(), ray);
            leftButtonPressed(target_.editor(), ray);
            leftButtonReleased(target_.editor());
            break;
        }
        case Action::Undo:
        case Action::Redo: {
            const bool undo = a.kind == Action::Undo;
            target_.menu(undo ? kMenuUndo : kMenuRedo);
            ++linesRun_;
            if (!followSteps_) break;
            if (undo ? done_ == 0 : done_ == steps_.size()) return {};
            if (undo) --done_;
            const FollowedStep& step = steps_[done_];
            if (!undo) ++done_;
            const Snapshot& expected = undo ? step.before : step.after;
            tracker_.restore(world, expected.places);
            if (!sameImage(*snapshotOf(world).image, *expected.image))
                return undo ? "undo did not put back the world as it was before the step"
                            : "redo did not put back the world as it was after the step";
            return checked(world, messagesBefore);
        }
        case Action::Compare:
            ++linesRun_;
            // Only files that both saves wrote are compared (a shrunk script may lack one).
            if (std::filesystem::exists(*a.path) && std::filesystem::exists(*a.otherPath) &&
                readFile(*a.path) != readFile(*a.otherPath))
                return "saving the world read back from " + *a.path + " wrote a different file";
            return {};
        }
        ++linesRun_;
        tracker_.update(world, a.kind == Action::Menu && (a.text == "File/Open" || a.text == "File/New"));
        if (followSteps_) {
            if (std::string f = followSteps(world, start, dragAtStart, lastAfter); !f.empty()) return f;
        }
        return checked(world, messagesBefore);
    }

    bool record(const std::string& path, std::string& error) {
        return startRecording(target_.editor(), path, error);
    }
    // Ends the recording; the world and the messages as they are now.
    void endRecording(RandomSessionResult& result) {
        stopRecording(target_.editor());
        result.finalWorld = snapshotOf(target_.world()).image;
        result.messages = std::move(recordedMessages_);
        for (const auto& m : services_.messages)
            result.messages.push_back(m.text);
    }

    // Whether the last action made an undo step.
    bool stepJustMade() const { return stepJustMade_; }

private:
    // A world as this session saw it, with the brushes edited after layout by place.
    struct Snapshot {
        std::shared_ptr<const WorldImage> image;
        std::vector<std::pair<int32_t, int32_t>> places;
    };
    struct FollowedStep {
        Snapshot before, after;
    };

    Snapshot snapshotOf(const World& world) const {
        auto image = std::make_shared<WorldImage>();
        captureWorld(world, *image);
        return {std::move(image), tracker_.editedPlaces(world)};
    }

    // Records the steps the last action made. A drag's step runs from the action that
    // began it to the one that ends it: its release, or the next command (whose own step
    // then starts where the drag's ends).
    std::string followSteps(const World& world, const Snapshot& start, bool dragAtStart,
                            const WorldImage* lastAfter) {
        const WorldHistory& history = target_.editor().history;
        size_t made = 0;
        while (made < history.undoSteps.size() &&
               history.undoSteps[history.undoSteps.size() - 1 - made].after.get() != lastAfter)
            ++made;
        stepJustMade_ = made > 0;
        if (made > 2 || (made == 2 && !dragAtStart))
            return "one action made " + std::to_string(made) + " undo steps";
        if (made > 0) steps_.resize(done_);
        if (made > 0 && dragAtStart)
            steps_.push_back(
                {dragStart_, made == 2 || target_.editor().dragStepOpen ? start : snapshotOf(world)});
        if (made == 2 || (made == 1 && !dragAtStart)) steps_.push_back({start, snapshotOf(world)});
        done_ = steps_.size();
        if (target_.editor().dragStepOpen && (!dragAtStart || made > 0)) dragStart_ = start;
        return {};
    }

    std::string checked(World& world, size_t messagesBefore) {
        for (size_t i = messagesBefore; i < services_.messages.size(); ++i)
            for (const char* broken : kBrokenInvariantMessages)
                if (services_.messages[i].text == broken)
                    return std::string("message box \"") + broken + "\"";
        // Long sessions would otherwise keep every message box (a recorded one keeps their texts).
        if (services_.messages.size() > 4096) {
            if (isRecording(target_.editor()))
                for (const auto& m : services_.messages)
                    recordedMessages_.push_back(m.text);
            services_.messages.clear();
        }
        const std::vector<std::string> problems = checkWorld(world, tracker_.options());
        if (problems.empty()) return {};
        std::string text = problems.front();
        if (problems.size() > 1) text += " (and " + std::to_string(problems.size() - 1) + " more)";
        return text;
    }

    SessionServices services_; // before the target, which keeps a reference to it
    HeadlessTarget target_;
    OutlineEdits tracker_;
    int linesRun_ = 0;
    bool followSteps_ = false;
    std::vector<FollowedStep> steps_;           // the followed steps, oldest first
    Snapshot dragStart_;                        // the world when the open drag's step began
    std::vector<std::string> recordedMessages_; // texts of a recorded session's cleared boxes
    size_t done_ = 0;                           // of them, those not undone
    bool stepJustMade_ = false;
};

uint32_t seedOf(const std::vector<Action>& actions) {
    return !actions.empty() && actions[0].kind == Action::Seed ? static_cast<uint32_t>(actions[0].number)
                                                               : 1u;
}

// Every session starts from a directory that holds the degenerate worlds and nothing else,
// so that a script replays without the files of an earlier run.
void resetDirectory(const std::string& directory) {
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator(directory, ignored))
        std::filesystem::remove_all(entry.path(), ignored);
    writeDegenerateWorldFiles(directory);
}

// A failure without its numbers: shrinking keeps a script only while it fails the same way.
std::string kindOfFailure(const std::string& failure) {
    std::string kind;
    for (char c : failure)
        if (!(c >= '0' && c <= '9')) kind += c;
    return kind;
}

// The index of the action after which the run first fails, or -1.
int firstFailure(const std::vector<Action>& actions, const std::string& directory, std::string* failure) {
    resetDirectory(directory);
    const bool undoes = std::any_of(actions.begin(), actions.end(), [](const Action& a) {
        return a.kind == Action::Undo || a.kind == Action::Redo;
    });
    CheckedSession session(seedOf(actions), undoes);
    for (size_t i = 0; i < actions.size(); ++i) {
        std::string f = session.run(actions[i]);
        if (!f.empty()) {
            if (failure) *failure = f;
            return static_cast<int>(i);
        }
    }
    return -1;
}

// Drops chunks of actions (halving the chunk size) while the run still fails, cutting it
// after its first failing action each time. The first action (the seed) stays.
std::vector<Action> shrink(std::vector<Action> actions, const std::string& directory,
                           const std::string& kind) {
    int replays = 0;
    constexpr int kMaxReplays = 400;
    for (size_t chunk = std::max<size_t>(1, actions.size() / 2); replays < kMaxReplays; chunk /= 2) {
        for (size_t start = 1; start < actions.size() && replays < kMaxReplays;) {
            std::vector<Action> candidate(actions.begin(),
                                          actions.begin() + static_cast<std::ptrdiff_t>(start));
            const size_t end = std::min(actions.size(), start + chunk);
            candidate.insert(candidate.end(), actions.begin() + static_cast<std::ptrdiff_t>(end),
                             actions.end());
            ++replays;
            std::string failure;
            const int failing = firstFailure(candidate, directory, &failure);
            if (failing >= 0 && kindOfFailure(failure) == kind) {
                candidate.resize(static_cast<size_t>(failing) + 1);
                actions = std::move(candidate);
            } else {
                start += chunk;
            }
        }
        if (chunk <= 1) break;
    }
    return actions;
}

std::string scriptOf(const std::vector<Action>& actions) {
    std::string text;
    for (const Action& a : actions)
        text += lineOf(a) + "\n";
    return text;
}

} // namespace

const std::vector<std::string>& degenerateWorldFileNames() {
    static const std::vector<std::string> names = [] {
        std::vector<std::string> n;
        for (const DegenerateFile& f : degenerateFiles())
            n.push_back(f.name);
        return n;
    }();
    return names;
}

void writeDegenerateWorldFiles(const std::string& directory) {
    for (const DegenerateFile& f : degenerateFiles()) {
        std::ofstream out(directory + "/" + f.name, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(f.bytes.data()),
                  static_cast<std::streamsize>(f.bytes.size()));
    }
}

RandomSessionResult runRandomSession(const RandomSessionOptions& options) {
    resetDirectory(options.directory);
    RandomSessionResult result;
    std::vector<Action> actions{ActionGenerator::seed(options.seed)};
    std::string failure;
    {
        CheckedSession session(options.seed, options.undoDepth > 0);
        failure = session.run(actions[0]);
        if (!options.recordTo.empty() && !session.record(options.recordTo, failure))
            failure = "cannot record: " + failure;
        ActionGenerator generator(options.seed, session.editor(), options.directory, options.unitBudget);
        std::mt19937 undoChoices(options.seed);
        auto runOne = [&](Action a) {
            actions.push_back(std::move(a));
            failure = session.run(actions.back());
            return failure.empty();
        };
        for (int n = 0; n < options.actions && failure.empty(); ++n) {
            for (Action& a : generator.next()) {
                if (a.kind == Action::Frames) result.framesGenerated += static_cast<uint64_t>(a.number);
                if (!runOne(std::move(a))) break;
                // Now and then after a step: undo a few, redo them all, and go on.
                if (options.undoDepth == 0 || !session.stepJustMade() || undoChoices() % 4 != 0) continue;
                const int k =
                    1 + static_cast<int>(undoChoices() % static_cast<uint32_t>(std::min(
                                                             options.undoDepth, session.stepsToUndo())));
                Action undo, redo;
                undo.kind = Action::Undo;
                redo.kind = Action::Redo;
                for (int i = 0; i < k && failure.empty(); ++i)
                    runOne(undo);
                for (int i = 0; i < k && failure.empty(); ++i)
                    runOne(redo);
                result.stepsUndone += k;
                if (!failure.empty()) break;
            }
            if (failure.empty()) ++result.actionsRun;
        }
        if (!options.recordTo.empty()) session.endRecording(result);
        result.linesGenerated = static_cast<int>(actions.size());
        result.linesRun = session.linesRun();
        result.framesRun = session.framesRun();
    }
    if (options.keepScript) result.script = scriptOf(actions);
    if (failure.empty()) return result;
    result.failed = true;
    result.failure = failure;
    std::vector<Action> reduced =
        options.shrink ? shrink(actions, options.directory, kindOfFailure(failure)) : actions;
    std::string reducedFailure;
    if (firstFailure(reduced, options.directory, &reducedFailure) < 0) {
        reduced = actions; // the failure depends on more than the actions (should not happen)
        reducedFailure = failure;
    }
    // Left as the script expects to find it: the degenerate worlds and nothing else.
    resetDirectory(options.directory);
    result.reproducer = "# random editing session " + std::to_string(options.seed) + ": " + reducedFailure +
                        "\n# run it where " + options.directory +
                        " holds the degenerate worlds of writeDegenerateWorldFiles and nothing else\n" +
                        scriptOf(reduced);
    return result;
}

std::string describeFailure(const RandomSessionOptions& options, const RandomSessionResult& result) {
    std::ostringstream out;
    out << "random session with seed " << options.seed << " broke the world after " << result.actionsRun
        << " sound actions: " << result.failure << "\n"
        << "shortest failing script found (waygrid run SCRIPT --seed " << options.seed << "):\n"
        << result.reproducer;
    return out.str();
}

} // namespace waygrid::test
