#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "common/random.h"
#include "common/services.h"
#include "common/vec.h"
#include "world/brush.h"

namespace waygrid {

struct Container;
struct ContainerGroup;
struct MoveEntity;
struct Brush;
struct PartLine;
struct Road;
struct WayPoint;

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

// Told by New once it has emptied the model, so that state kept beside the World (the
// editor's mode and its debug displays) starts over with it.
class NewWorldListener {
public:
    virtual ~NewWorldListener() = default;
    virtual void worldCleared() = 0;
};

struct UnitAi;

// The model: what a saved and restored world holds (containers, groups, units, the
// serial counter, the generator and the selection), plus the services it reports through.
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

    Container* selectedContainer = nullptr;
    ContainerGroup* selectedGroup = nullptr;
    SelectedItem selectedItem;

    // Numbers units; never reset, not even by New.
    int32_t serialCounter = 0;
    Random random;

    // Not owned. `services` is never null: a World starts with a silent headless one.
    Services* services;
    ListRefresh* listRefresh = nullptr;
    NewWorldListener* newWorldListener = nullptr;
};

// Shows a message box through the World's services.
void showMessage(World& world, std::string_view text);
void showMessage(World& world, std::string_view text, std::string_view caption);

// Index of a container in World.containers, or -1.
int indexOfContainer(const World& world, const Container* container);

// The World's own forms of the operations that add items to its lists or take them out:
// they also keep the serial counter, the selection and every reference to what goes away.
Container& constructContainer(World& world, Vec3 position, uint16_t width, uint16_t height, float cellSize,
                              float yaw, const float* cornerHeights);
ContainerGroup& constructGroup(World& world, const char* path);
// A group that does not hold the container shows "我的神阿".
void removeContainer(World& world, ContainerGroup& group, Container& container);
// removeBrush of the container, after every reference the world holds to the brush (a
// part line's links, partners and the routes over it; the selection) is dropped.
bool removeBrush(World& world, Container& container, Brush& brush, CellTrace* trace = nullptr);
MoveEntity& createMoveEntity(World& world, Vec2 position, float size, Container& container);
void destroyMoveEntity(World& world, MoveEntity& unit);
// BuildWayPoints of the container; a selected waypoint of it is released with the others.
// Refused with a message box, changing nothing, when the links of the waypoints it can
// make could take more than the memory budget.
bool buildWayPoints(World& world, SegmentQuery& query, Container& container);
// ReConnectWayPoints of the container, refused in the same way.
bool reconnectWayPoints(World& world, SegmentQuery& query, Container& container);
// One frame of the simulation over the World's units (runUnitAi with the World's services).
uint32_t runUnitAi(World& world, UnitAi& ai);

} // namespace waygrid
