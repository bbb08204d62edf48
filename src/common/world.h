#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "common/random.h"
#include "common/services.h"
#include "common/vec.h"
#include "navigation/open_list_heap.h"
#include "navigation/path_search.h"
#include "navigation/route_search.h"
#include "units/movement_test.h"

namespace waygrid {

struct Container;
struct ContainerGroup;
struct MoveEntity;
struct Brush;
struct PartLine;
struct Road;
struct WayPoint;

// Mouse actions, in menu order (menu id = 40100 + value); 11 is set by "MergeInto".
enum MouseAction : int {
    kInsertContainer = 0,
    kInsertPartline = 1,
    kInsertRoad = 2,
    kInsertUnit = 3,
    kInsertWall = 4,
    kInsertWayPoint = 5,
    kSelectBrush = 6,
    kSelectContainer = 7,
    kSelectRoad = 8,
    kSelectUnit = 9,
    kSelectWayPoint = 10,
    kMergeIntoAction = 11,
};

enum ViewFlag : uint32_t {
    kUseRigidCoordinates = 1u << 0,
    kHideUnselectedItems = 1u << 1,
    kWireFrame = 1u << 2,
};

// What `selectedItem` refers to. The selection survives changes of the mouse action, so
// every user of it tests the kind first. RoadTestMarker is the value between the two
// clicks of "Insert Road"; it refers to nothing.
enum class ItemKind : uint8_t { None, Brush, Road, WayPoint, Unit, RoadTestMarker };

struct SelectedItem {
    ItemKind kind = ItemKind::None;
    void* item = nullptr;

    static SelectedItem none() { return {}; }
    static SelectedItem of(Brush* b) { return {ItemKind::Brush, b}; }
    static SelectedItem of(Road* r) { return {ItemKind::Road, r}; }
    static SelectedItem of(WayPoint* w) { return {ItemKind::WayPoint, w}; }
    static SelectedItem of(MoveEntity* u) { return {ItemKind::Unit, u}; }
    static SelectedItem roadTestMarker() { return {ItemKind::RoadTestMarker, nullptr}; }

    bool isNone() const { return kind == ItemKind::None; }
    Brush* brush() const { return kind == ItemKind::Brush ? static_cast<Brush*>(item) : nullptr; }
    Road* road() const { return kind == ItemKind::Road ? static_cast<Road*>(item) : nullptr; }
    WayPoint* wayPoint() const { return kind == ItemKind::WayPoint ? static_cast<WayPoint*>(item) : nullptr; }
    MoveEntity* unit() const { return kind == ItemKind::Unit ? static_cast<MoveEntity*>(item) : nullptr; }
};

// The one registry of the program: everything the editor and the simulation act on.
// The program owns exactly one; tests make a fresh one each.
struct World {
    World();
    ~World();
    World(const World&) = delete;
    World& operator=(const World&) = delete;

    // Owned, in creation order (list-box order, file order, AI and drawing order).
    std::vector<std::unique_ptr<Container>> containers;
    std::vector<std::unique_ptr<ContainerGroup>> groups;
    std::vector<std::unique_ptr<MoveEntity>> moveEntities;

    int mouseAction = kInsertWall;
    Container* selectedContainer = nullptr;
    ContainerGroup* selectedGroup = nullptr;
    SelectedItem selectedItem;
    int selectedPointIndex = 0;
    bool leftButtonHeld = false;
    uint32_t viewFlags = 0;
    int quadFraction = 0;
    int cameraSpeed = 0;
    Vec2 pickPoint;

    std::vector<PartLine*> crossedPartLines;  // part lines crossed by the last segment test
    std::vector<Vec2> debugPoints;            // the last planned leg, from its end back
    std::vector<int32_t> debugCells;          // cells walked by the last "Insert Road" test
    Vec2 segmentTestStart;
    bool segmentTestClear = false;

    // The unit update's warnings are message boxes (the default) or, when off, log lines.
    bool aiWarningsAsMessageBoxes = true;

    // Numbers units; never reset, not even by New.
    int32_t serialCounter = 0;
    Random random;

    // Not owned. `services` is never null: a World starts with a silent headless one.
    Services* services;
    ListRefresh* listRefresh = nullptr;

    // Scratch storage reused by the queries so that hot paths allocate nothing once warm.
    std::vector<int32_t> segmentCells;            // cells gathered by the segment test
    std::vector<int32_t> layoutCells;             // cells walked by brush layout and removal
    OpenListHeap<WayPointEntry> pathHeap;         // open list of findPath
    OpenListHeap<ContainerRouteEntry> routeHeap;  // open list of findRoute
    MoveTestResult moveResult;                    // the current try of a step in updateUnit
    std::vector<Brush*> sightBrushes;             // brushes tested by the current sight test or pass
};

// Shows a message box through the World's services.
void showMessage(World& world, std::string_view text);
void showMessage(World& world, std::string_view text, std::string_view caption);

// A warning of the unit update: a message box, or a log line when they are switched off.
void showAiWarning(World& world, std::string_view text);

// Index of a container in World.containers, or -1.
int indexOfContainer(const World& world, const Container* container);

}  // namespace waygrid
