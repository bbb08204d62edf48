/*
 * Turns the model into byte strings and rebuilds it from them, with the pointers between its
 * objects replaced by numbers. Capturing first numbers the containers, items and units, then
 * writes separate strings for head, selection, units and marks and one block per container, taking
 * over equal blocks of the previous image. Restoring first makes the empty objects and then fills
 * them, so references in any direction already have a target. The bytes carry no field names, so
 * each writing function and its reading counterpart must handle the same fields in the same order
 * and with the same types.
 */
#include "model/world_image.h"

#include <cassert>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <type_traits>
#include <unordered_map>

#include "model/world.h"
#include "units/move_entity.h"
#include "world/brush.h"
#include "world/container.h"
#include "world/group.h"
#include "world/shapes.h"
#include "world/waypoint.h"

namespace waygrid {

namespace {

// Container numbers in references: -1 for none, kSelf for the container whose block holds
// the reference, so that a block does not change when containers before it come or go.
constexpr int32_t kNone = -1;
// For example, container 3 stores a reference to its own brush 5 as {-2, 5}. When container 0 is
// deleted it becomes container 2, and those bytes stay the same.
constexpr int32_t kSelf = -2;
// Ends a list of cell entries. It has the same value as kNone, but cell indexes start at 0, so a
// reader cannot take it for a cell.
constexpr int32_t kEndOfCells = -1;

// Appends the raw bytes of values, packed without gaps, to a string owned by the caller. Nothing
// is converted, so the bytes can be read back only with the same type layouts and byte order.
class Writer {
public:
    explicit Writer(std::string& out) : out_(out) {}
    template <typename T> void put(const T& value) {
        static_assert(std::is_trivially_copyable_v<T>);
        out_.append(reinterpret_cast<const char*>(&value), sizeof value);
    }
    template <typename T> void putArray(const T* items, size_t count) {
        static_assert(std::is_trivially_copyable_v<T>);
        // The count always takes 32 bits, also when it is 0, because skipArray needs it to find
        // where the array ends.
        put(static_cast<uint32_t>(count));
        if (count) out_.append(reinterpret_cast<const char*>(items), sizeof(T) * count);
    }

private:
    std::string& out_;
};

// Walks through a string written by Writer. It keeps two pointers into that string, which must
// outlive it and stay unchanged. Copying a Reader marks a position to return to, as fillContainer
// does to go over the cells twice.
class Reader {
public:
    explicit Reader(const std::string& in) : at_(in.data()), end_(in.data() + in.size()) {}
    template <typename T> T get() {
        static_assert(std::is_trivially_copyable_v<T>);
        T value;
        assert(at_ + sizeof value <= end_);
        // Values lie back to back at any address, so they are copied out instead of being read
        // through a cast pointer, which would need proper alignment.
        std::memcpy(&value, at_, sizeof value);
        at_ += sizeof value;
        return value;
    }
    // Arrays with a fixed size (names, corner heights, unit slots).
    template <typename T> void getInto(T& value) {
        static_assert(std::is_trivially_copyable_v<T>);
        assert(at_ + sizeof value <= end_);
        std::memcpy(&value, at_, sizeof value);
        at_ += sizeof value;
    }
    // Returns the address of the first item and moves past the last, leaving the copying to the
    // caller. With 8-byte items and a count of 3 it reads the 4-byte count and then advances by
    // 24.
    template <typename T> const char* skipArray(uint32_t& count) {
        count = get<uint32_t>();
        const char* items = at_;
        at_ += sizeof(T) * count;
        assert(at_ <= end_);
        return items;
    }
    bool atEnd() const { return at_ == end_; }

private:
    const char* at_;
    const char* end_;
};

// Where an item lives: its container's number and its place in that container's list.
struct ItemRef {
    // A default ItemRef is how a null pointer is written. A selected unit, which lives in no
    // container, has its own number stored in this field and kNone in index.
    int32_t container = kNone;
    int32_t index = kNone;
};

// Pointer to number, in one open-addressed table: a capture looks up every reference the
// model holds, so this is the capture's inner loop.
template <typename Value> class PointerTable {
public:
    // Must run before insert or find, with the full number of keys, as the table does not grow
    // later. The size is a power of two, so that a mask can stand in for a modulo, and at least
    // twice the count, so that empty slots remain to end the probing loops. A count of 100 doubles
    // 16 up to 256 slots.
    void reserve(size_t count) {
        size_t size = 16;
        while (size < count * 2)
            size *= 2;
        keys_.assign(size, nullptr);
        values_.resize(size);
        mask_ = size - 1;
    }
    // Tries slot after slot from the key's own one, wrapping round at the end through the mask. A
    // key that is already there gets the new value. Null marks an empty slot and so cannot be a
    // key.
    void insert(const void* key, Value value) {
        size_t i = slot(key);
        while (keys_[i] && keys_[i] != key)
            i = (i + 1) & mask_;
        keys_[i] = key;
        values_[i] = value;
    }
    const Value* find(const void* key) const {
        // The first empty slot proves that the key is absent, since insert would have used it.
        // This holds because keys are never taken out one by one.
        for (size_t i = slot(key); keys_[i]; i = (i + 1) & mask_)
            if (keys_[i] == key) return &values_[i];
        return nullptr;
    }

private:
    size_t slot(const void* key) const {
        // The low three bits are dropped because they are the same for addresses aligned to 8
        // bytes. The multiplication spreads the remaining bits upwards, so the slot is taken from
        // higher bits of the product instead of its lowest ones.
        return static_cast<size_t>((reinterpret_cast<uintptr_t>(key) >> 3) * 0x9E3779B97F4A7C15ull >> 20) &
               mask_;
    }
    std::vector<const void*> keys_;
    std::vector<Value> values_;
    size_t mask_ = 0;
};

// The numbers of everything a reference may name, for writing.
struct Numbering {
    PointerTable<int32_t> containers;
    // The number does not tell which of the three kinds it names. The field a reference is written
    // for decides that, and the reader must look it up in the matching list.
    PointerTable<ItemRef> items; // brushes, roads and waypoints
    PointerTable<int32_t> units;

    // Records the places as they are now, so the object must not be used once a list of the world
    // has changed. The items are counted before the first insert because the tables have to be
    // sized in advance.
    explicit Numbering(const World& world) {
        size_t itemCount = 0;
        for (const auto& c : world.containers)
            itemCount += c->brushes.size() + c->roads.size() + c->waypoints.size();
        containers.reserve(world.containers.size());
        items.reserve(itemCount);
        units.reserve(world.moveEntities.size());
        for (size_t ci = 0; ci < world.containers.size(); ++ci) {
            const Container& c = *world.containers[ci];
            const auto n = static_cast<int32_t>(ci);
            containers.insert(&c, n);
            for (size_t i = 0; i < c.brushes.size(); ++i)
                items.insert(c.brushes[i].get(), ItemRef{n, static_cast<int32_t>(i)});
            for (size_t i = 0; i < c.roads.size(); ++i)
                items.insert(c.roads[i].get(), ItemRef{n, static_cast<int32_t>(i)});
            for (size_t i = 0; i < c.waypoints.size(); ++i)
                items.insert(c.waypoints[i].get(), ItemRef{n, static_cast<int32_t>(i)});
        }
        for (size_t i = 0; i < world.moveEntities.size(); ++i)
            units.insert(world.moveEntities[i].get(), static_cast<int32_t>(i));
    }

    // `self` is the number of the container whose block is being written. Strings that belong to
    // no single container pass kNone, which no container has as its number, so they get plain
    // numbers and no kSelf. The pointer must be null or belong to the world the numbering was made
    // from.
    int32_t container(const Container* c, int32_t self) const {
        if (!c) return kNone;
        const int32_t* n = containers.find(c);
        assert(n);
        return *n == self ? kSelf : *n;
    }
    ItemRef item(const void* p, int32_t self) const {
        if (!p) return {};
        const ItemRef* found = items.find(p);
        assert(found);
        ItemRef ref = *found;
        // The index is kept, so the reference still names the item's place within the container's
        // list.
        if (ref.container == self) ref.container = kSelf;
        return ref;
    }
    int32_t unit(const MoveEntity* u) const {
        if (!u) return kNone;
        const int32_t* n = units.find(u);
        assert(n);
        return *n;
    }
};

// Cell of some container: its container's number and its index in the grid.
ItemRef cellRef(const World& world, const Numbering& numbering, const MoveEntity& unit, const Cell* cell) {
    if (!cell) return {};
    // A cell pointer does not say which container it belongs to, so the owner is found by
    // comparing addresses with the range of each grid.
    auto inside = [cell](const Container& c) {
        return !c.cells.empty() && cell >= c.cells.data() && cell < c.cells.data() + c.cells.size();
    };
    // The unit's own container is tried first, which saves the scan when it holds the cell. The
    // scan is still needed, as a unit may refer to cells of another container.
    const Container* owner = unit.container && inside(*unit.container) ? unit.container : nullptr;
    for (size_t i = 0; !owner && i < world.containers.size(); ++i)
        if (inside(*world.containers[i])) owner = world.containers[i].get();
    assert(owner);
    return {numbering.container(owner, kNone), cellIndex(*owner, cell)};
}

// Writes what belongs to the container itself. Its flags, search fields and unit references go to
// writeUnits and its visit marks to writeMarks, so a moving unit or a finished query leaves this
// block unchanged and it can be shared with the previous image. A field that changes often should
// not be added here without that in mind.
void writeContainer(const Container& c, int32_t self, const Numbering& numbering, std::string& out) {
    Writer w(out);
    // The shape of the block first, so that restoring can make every item before it fills
    // in references between them.
    w.put(static_cast<uint32_t>(c.brushes.size()));
    for (const auto& b : c.brushes)
        w.put(static_cast<uint8_t>(b->kind()));
    w.put(static_cast<uint32_t>(c.roads.size()));
    w.put(static_cast<uint32_t>(c.waypoints.size()));

    w.put(c.name);
    w.put(c.upperNormal);
    w.put(c.lowerNormal);
    w.put(c.cornerHeights);
    w.put(c.position);
    w.put(c.yaw);
    w.put(c.extentX);
    w.put(c.extentZ);
    w.put(c.halfExtentX);
    w.put(c.halfExtentZ);
    w.put(c.cellSize);
    w.put(c.width);
    w.put(c.height);
    w.put(static_cast<uint64_t>(c.cells.size()));
    for (size_t i = 0; i < c.cells.size(); ++i) {
        const Cell& cell = c.cells[i];
        // Cells with neither brushes nor waypoints are left out, which is why each entry starts
        // with its index. If just cell 4 is in use, with two brushes, the bytes hold 4, 2, the two
        // references, 0 and then the end mark.
        if (cell.brushRefs.empty() && cell.waypoints.empty()) continue;
        w.put(static_cast<int32_t>(i));
        // The count is written in the list's own size type and read back as uint32_t, so the two
        // must have the same width.
        w.put(cell.brushRefs.size());
        for (const Brush* b : cell.brushRefs)
            w.put(numbering.item(b, self));
        w.put(cell.waypoints.size());
        for (const WayPoint* p : cell.waypoints)
            w.put(numbering.item(p, self));
    }
    w.put(kEndOfCells);

    for (const auto& owned : c.brushes) {
        const Brush& b = *owned;
        w.putArray(b.edgeLines.data(), b.edgeLines.size());
        w.putArray(b.points.data(), b.points.size());
        w.put(b.pointCount);
        w.put(b.edgeLineCount);
        w.put(b.flags);
        w.putArray(b.refCells.data(), b.refCells.size());
        // These fields follow for part lines alone. The reader makes the same choice from the type
        // it created, so the kind written at the start of the block must agree with this test.
        if (const PartLine* p = asPartLine(&b)) {
            w.put(numbering.container(p->ownContainer, self));
            w.put(numbering.container(p->otherContainer, self));
            w.put(numbering.item(p->partner, self));
            w.put(p->midpoint);
            w.put(p->probePoint);
            w.put(p->otherContainerIndex);
        }
    }
    for (const auto& r : c.roads) {
        w.putArray(r->controlPoints.data(), r->controlPoints.size());
        w.putArray(r->rightEdge.data(), r->rightEdge.size());
        w.putArray(r->leftEdge.data(), r->leftEdge.size());
    }
    w.put(static_cast<uint32_t>(c.links.size()));
    // The neighbours are written as container numbers, so a block with links to other containers
    // can change when containers before those come or go, unlike one that refers just to itself.
    for (const ContainerLink& l : c.links) {
        w.put(numbering.container(l.neighbour, self));
        w.put(numbering.item(l.via, self));
    }
    for (const auto& p : c.waypoints) {
        w.put(p->position);
        w.put(p->index);
        w.put(static_cast<uint32_t>(p->neighbours.size()));
        for (const WayPointLink& l : p->neighbours) {
            w.put(numbering.item(l.neighbour, self));
            w.put(l.cost);
        }
    }
}

// Writes the units and, after them, the part of each container that changes as units move and
// search. Keeping it out of the container blocks means that a simulation frame changes this one
// string and not the blocks. References here use plain container numbers, as no container owns the
// string.
void writeUnits(const World& world, const Numbering& numbering, std::string& out) {
    Writer w(out);
    w.put(static_cast<uint32_t>(world.moveEntities.size()));
    for (const auto& owned : world.moveEntities) {
        const MoveEntity& u = *owned;
        w.put(u.flags);
        w.put(u.size);
        w.put(numbering.container(u.container, kNone));
        for (const Cell* cell : u.cornerCells)
            w.put(cellRef(world, numbering, u, cell));
        w.put(u.position);
        for (const Cell* cell : u.registeredCells)
            w.put(cellRef(world, numbering, u, cell));
        w.put(u.registeredCounts);
        w.put(u.registeredCount);
        w.put(static_cast<uint32_t>(u.routePartLines.size()));
        for (size_t i = 0; i < u.routePartLines.size(); ++i)
            w.put(numbering.item(u.routePartLines[i], kNone));
        w.put(static_cast<uint32_t>(u.path.size()));
        for (size_t i = 0; i < u.path.size(); ++i)
            w.put(u.path[i]);
        w.put(u.headingValid);
        w.put(u.heading);
        w.put(u.speed);
        w.put(u.serial);
        w.put(numbering.container(u.goalContainer, kNone));
        w.put(u.goalPoint);
    }
    for (const auto& c : world.containers) {
        // The selected bit is masked out because this string takes part in sameModel. Selecting a
        // container would otherwise count as a change of the model. writeSelection stores the bit
        // instead.
        w.put(c->flags & ~static_cast<uint32_t>(kContainerSelected));
        w.put(numbering.item(c->searchVia, kNone));
        w.put(c->searchCost);
        for (size_t i = 0; i < c->cells.size(); ++i) {
            const auto& refs = c->cells[i].entityRefs;
            if (refs.empty()) continue;
            w.put(static_cast<int32_t>(i));
            w.put(refs.size());
            // Just the unit's number is stored. The position and size kept beside the reference
            // are taken from the rebuilt unit by fillUnits.
            for (const MoveEntity* u : refs)
                w.put(numbering.unit(u));
        }
        w.put(kEndOfCells);
    }
}

// The marks as runs of equal values: between queries nearly every cell holds the same.
void writeMarks(const World& world, std::string& out) {
    Writer w(out);
    for (const auto& c : world.containers) {
        size_t i = 0;
        // Cells marked 0, 0, 0, 5, 5 become the pairs (0, 3) and (5, 2). The number of runs is not
        // written, since the reader stops when the runs cover the grid. A container without cells
        // writes no run.
        while (i < c->cells.size()) {
            const uint8_t value = c->cells[i].visited;
            size_t end = i + 1;
            while (end < c->cells.size() && c->cells[end].visited == value)
                ++end;
            w.put(value);
            w.put(static_cast<uint64_t>(end - i));
            i = end;
        }
        for (const auto& b : c->brushes)
            w.put(b->visitMark);
    }
}

// The serial counter and the generator state are part of the head, so sameModel reports a
// difference when a command changed nothing but these. The two counts come before the groups
// because restoreWorld reads them before it builds anything.
void writeHead(const World& world, const Numbering& numbering, std::string& out) {
    Writer w(out);
    w.put(world.serialCounter);
    w.put(world.random.state);
    w.put(static_cast<uint32_t>(world.containers.size()));
    w.put(static_cast<uint32_t>(world.groups.size()));
    for (const auto& g : world.groups) {
        w.put(g->origin);
        w.put(g->name);
        w.put(static_cast<uint32_t>(g->containers.size()));
        for (const Container* c : g->containers)
            w.put(numbering.container(c, kNone));
    }
}

void writeSelection(const World& world, const Numbering& numbering, std::string& out) {
    Writer w(out);
    w.put(numbering.container(world.selectedContainer, kNone));
    // A null selectedGroup matches no entry and stays kNone.
    int32_t group = kNone;
    for (size_t i = 0; i < world.groups.size(); ++i)
        if (world.groups[i].get() == world.selectedGroup) group = static_cast<int32_t>(i);
    w.put(group);
    const SelectedItem& s = world.selectedItem;
    w.put(s.kind);
    // A unit has no place in a container's list, so its number goes into the container field and
    // restoreWorld reads it from there. Unit 7 is written as {7, -1}. The two remaining kinds
    // refer to nothing, but still write an empty reference to keep the layout fixed.
    if (s.kind == ItemKind::Unit)
        w.put(ItemRef{numbering.unit(s.unit()), kNone});
    else if (s.kind == ItemKind::Brush || s.kind == ItemKind::Road || s.kind == ItemKind::WayPoint)
        w.put(numbering.item(s.item, kNone));
    else
        w.put(ItemRef{});
    // The containers' selection marks (the selected one's, or those of the selected group).
    for (const auto& c : world.containers)
        w.put(static_cast<uint8_t>((c->flags & kContainerSelected) != 0));
}

// The model being rebuilt, with the lookups of the references its blocks hold.
struct Rebuilt {
    std::vector<std::unique_ptr<Container>> containers;
    std::vector<std::unique_ptr<ContainerGroup>> groups;
    std::vector<std::unique_ptr<MoveEntity>> units;

    // kSelf is replaced before the test for kNone, so a reference within a block ends up at the
    // container being filled. The numbers are used as indexes without a range check, so they must
    // come from the same image as the lists.
    Container* container(int32_t n, int32_t self) const {
        if (n == kSelf) n = self;
        return n == kNone ? nullptr : containers[static_cast<size_t>(n)].get();
    }
    Brush* brush(ItemRef r, int32_t self) const {
        Container* c = container(r.container, self);
        return c ? c->brushes[static_cast<size_t>(r.index)].get() : nullptr;
    }
    PartLine* partLine(ItemRef r, int32_t self) const {
        Brush* b = brush(r, self);
        assert(!b || isPartLine(*b));
        // The cast is valid because makeContainer chose the object's type from the stored kind. A
        // null brush stays null.
        return static_cast<PartLine*>(b);
    }
    Road* road(ItemRef r, int32_t self) const {
        Container* c = container(r.container, self);
        return c ? c->roads[static_cast<size_t>(r.index)].get() : nullptr;
    }
    WayPoint* wayPoint(ItemRef r, int32_t self) const {
        Container* c = container(r.container, self);
        return c ? c->waypoints[static_cast<size_t>(r.index)].get() : nullptr;
    }
    MoveEntity* unit(int32_t n) const { return n == kNone ? nullptr : units[static_cast<size_t>(n)].get(); }
    // Usable only after fillContainer has given the grid its size, as makeContainer leaves it
    // empty.
    Cell* cell(ItemRef r) const {
        Container* c = container(r.container, kNone);
        return c ? &c->cells[static_cast<size_t>(r.index)] : nullptr;
    }
};

// Replaces the contents of `out`. An empty array skips the copy, because memcpy must not be given
// a null pointer even for zero bytes, and an empty vector may return one.
template <typename T, typename Array> void readArray(Reader& r, Array& out) {
    uint32_t count = 0;
    const char* items = r.skipArray<T>(count);
    out.resize(count);
    if (count) std::memcpy(static_cast<void*>(out.data()), items, sizeof(T) * count);
}

template <typename T, uint32_t N> void readSmall(Reader& r, SmallVector<T, N>& out) {
    uint32_t count = 0;
    const char* items = r.skipArray<T>(count);
    out.clear();
    out.append(reinterpret_cast<const T*>(items), reinterpret_cast<const T*>(items) + count);
}

// Makes the container and its items (their references are filled in later by fillContainer).
std::unique_ptr<Container> makeContainer(const std::string& block) {
    // Reads just the counts and kinds at the start of the block. After this the items have their
    // final addresses, and pointers to them may be stored while they are still blank.
    Reader r(block);
    auto c = std::make_unique<Container>();
    const uint32_t brushCount = r.get<uint32_t>();
    c->brushes.reserve(brushCount);
    for (uint32_t i = 0; i < brushCount; ++i) {
        // The value 1 stands for a part line here and must match what kind() returns for one. The
        // type has to be right from the start, because fillContainer later casts the object to
        // PartLine.
        if (r.get<uint8_t>() == 1) {
            auto p = std::make_unique<PartLine>();
            p->operations = &kPartLineOperations;
            c->brushes.push_back(std::move(p));
        } else {
            auto b = std::make_unique<Brush>();
            b->operations = &kPolygonBrushOperations;
            c->brushes.push_back(std::move(b));
        }
    }
    c->roads.resize(r.get<uint32_t>());
    for (auto& road : c->roads)
        road = std::make_unique<Road>();
    c->waypoints.resize(r.get<uint32_t>());
    for (auto& p : c->waypoints)
        p = std::make_unique<WayPoint>();
    return c;
}

// Places the lists of the cells entries in one block of the container's list storage.
template <typename T, typename ListOf>
void placeLists(Container& c, const std::vector<std::pair<int32_t, uint32_t>>& sizes, ListOf list) {
    // The total is summed first and the storage then cut up in the same order with the same
    // placedBytes, so the pieces fill it exactly and do not overlap. For pieces of 16, 32 and 16
    // bytes it allocates 64 and places them at 0, 16 and 48.
    size_t bytes = 0;
    for (const auto& [cell, count] : sizes)
        bytes += CompactList<T>::placedBytes(count);
    if (bytes == 0) return;
    // The container owns the storage and the lists merely lie in it, so it must live as long as
    // the cells use it.
    std::byte* storage = c.cellListStorage.emplace_back(allocateListStorage(bytes)).get();
    for (const auto& [cell, count] : sizes) {
        list(c.cells[static_cast<size_t>(cell)]).placeIn(storage, count);
        storage += CompactList<T>::placedBytes(count);
    }
}

// Needs makeContainer to have run for every container of the image, not just this one, because
// links, partners and waypoints may refer to containers with higher numbers.
void fillContainer(const std::string& block, int32_t self, const Rebuilt& world) {
    Container& c = *world.containers[static_cast<size_t>(self)];
    Reader r(block);
    // makeContainer has already used the counts and kinds. They are read again and dropped to
    // reach the fields behind them.
    r.get<uint32_t>();
    for (size_t i = 0; i < c.brushes.size(); ++i)
        r.get<uint8_t>();
    r.get<uint32_t>();
    r.get<uint32_t>();

    r.getInto(c.name);
    r.getInto(c.upperNormal);
    r.getInto(c.lowerNormal);
    r.getInto(c.cornerHeights);
    r.getInto(c.position);
    r.getInto(c.yaw);
    r.getInto(c.extentX);
    r.getInto(c.extentZ);
    r.getInto(c.halfExtentX);
    r.getInto(c.halfExtentZ);
    r.getInto(c.cellSize);
    r.getInto(c.width);
    r.getInto(c.height);
    // The grid gets its final size here, before any pointer to a cell is taken. fillUnits later
    // stores such pointers in the units, so the vector must not be resized afterwards.
    c.cells.resize(static_cast<size_t>(r.get<uint64_t>()));

    // The cells' lists in two reads: their sizes (to place them in one block), then their items.
    std::vector<std::pair<int32_t, uint32_t>> brushSizes, wayPointSizes;
    const Reader cellsStart = r;
    for (int32_t cell = r.get<int32_t>(); cell != kEndOfCells; cell = r.get<int32_t>()) {
        const uint32_t brushes = r.get<uint32_t>();
        for (uint32_t k = 0; k < brushes; ++k)
            r.get<ItemRef>();
        const uint32_t points = r.get<uint32_t>();
        for (uint32_t k = 0; k < points; ++k)
            r.get<ItemRef>();
        // Empty lists are left out, so just the lists that receive items get a place in the
        // storage.
        if (brushes) brushSizes.emplace_back(cell, brushes);
        if (points) wayPointSizes.emplace_back(cell, points);
    }
    placeLists<Brush*>(c, brushSizes, [](Cell& cell) -> CompactList<Brush*>& { return cell.brushRefs; });
    placeLists<WayPoint*>(c, wayPointSizes,
                          [](Cell& cell) -> CompactList<WayPoint*>& { return cell.waypoints; });
    r = cellsStart;
    for (int32_t index = r.get<int32_t>(); index != kEndOfCells; index = r.get<int32_t>()) {
        Cell& cell = c.cells[static_cast<size_t>(index)];
        const uint32_t brushes = r.get<uint32_t>();
        // References are added in the order they were written, so the list has the same order as
        // at the time of the capture.
        for (uint32_t k = 0; k < brushes; ++k)
            cell.brushRefs.push_back(world.brush(r.get<ItemRef>(), self));
        const uint32_t points = r.get<uint32_t>();
        for (uint32_t k = 0; k < points; ++k)
            cell.waypoints.push_back(world.wayPoint(r.get<ItemRef>(), self));
    }

    for (const auto& owned : c.brushes) {
        Brush& b = *owned;
        readSmall(r, b.edgeLines);
        readSmall(r, b.points);
        r.getInto(b.pointCount);
        r.getInto(b.edgeLineCount);
        r.getInto(b.flags);
        readSmall(r, b.refCells);
        if (isPartLine(b)) {
            auto& p = static_cast<PartLine&>(b);
            p.ownContainer = world.container(r.get<int32_t>(), self);
            p.otherContainer = world.container(r.get<int32_t>(), self);
            p.partner = world.partLine(r.get<ItemRef>(), self);
            r.getInto(p.midpoint);
            r.getInto(p.probePoint);
            r.getInto(p.otherContainerIndex);
        }
    }
    for (const auto& road : c.roads) {
        readArray<Vec2>(r, road->controlPoints);
        readArray<Vec2>(r, road->rightEdge);
        readArray<Vec2>(r, road->leftEdge);
    }
    c.links.resize(r.get<uint32_t>());
    for (ContainerLink& l : c.links) {
        l.neighbour = world.container(r.get<int32_t>(), self);
        l.via = world.partLine(r.get<ItemRef>(), self);
    }
    for (const auto& p : c.waypoints) {
        r.getInto(p->position);
        r.getInto(p->index);
        p->neighbours.resize(r.get<uint32_t>());
        for (WayPointLink& l : p->neighbours) {
            l.neighbour = world.wayPoint(r.get<ItemRef>(), self);
            r.getInto(l.cost);
        }
    }
    // Catches a field that was added to writeContainer but not here, or the other way round.
    assert(r.atEnd());
    syncAllBrushCellBits(c);
}

// Must run after fillContainer has finished for all containers, since a unit's corner and
// registered cells may lie in any grid. The count at the start was already used by restoreWorld to
// make the units.
void fillUnits(const std::string& block, Rebuilt& world) {
    Reader r(block);
    r.get<uint32_t>();
    for (const auto& owned : world.units) {
        MoveEntity& u = *owned;
        r.getInto(u.flags);
        r.getInto(u.size);
        u.container = world.container(r.get<int32_t>(), kNone);
        for (Cell*& cell : u.cornerCells)
            cell = world.cell(r.get<ItemRef>());
        r.getInto(u.position);
        for (Cell*& cell : u.registeredCells)
            cell = world.cell(r.get<ItemRef>());
        r.getInto(u.registeredCounts);
        r.getInto(u.registeredCount);
        const uint32_t route = r.get<uint32_t>();
        for (uint32_t i = 0; i < route; ++i)
            u.routePartLines.push_back(world.partLine(r.get<ItemRef>(), kNone));
        const uint32_t path = r.get<uint32_t>();
        for (uint32_t i = 0; i < path; ++i)
            u.path.push_back(r.get<Vec2>());
        r.getInto(u.headingValid);
        r.getInto(u.heading);
        r.getInto(u.speed);
        r.getInto(u.serial);
        u.goalContainer = world.container(r.get<int32_t>(), kNone);
        r.getInto(u.goalPoint);
    }
    for (const auto& owned : world.containers) {
        Container& c = *owned;
        // Sets the flags without the selected bit, which restoreWorld adds afterwards from the
        // selection string.
        r.getInto(c.flags);
        c.searchVia = world.partLine(r.get<ItemRef>(), kNone);
        r.getInto(c.searchCost);
        for (int32_t index = r.get<int32_t>(); index != kEndOfCells; index = r.get<int32_t>()) {
            auto& refs = c.cells[static_cast<size_t>(index)].entityRefs;
            const uint32_t count = r.get<uint32_t>();
            // Each reference keeps its unit's place beside it; the units are rebuilt above.
            for (uint32_t k = 0; k < count; ++k) {
                MoveEntity* unit = world.unit(r.get<int32_t>());
                // Copies position and size from the unit, so the unit loop above must be complete
                // before the first reference is added.
                refs.push_back(unit, {unit->position, unit->size});
            }
        }
    }
    assert(r.atEnd());
}

void fillMarks(const std::string& block, Rebuilt& world) {
    Reader r(block);
    for (const auto& owned : world.containers) {
        Container& c = *owned;
        // The loop has no step of its own, because the inner one moves i to the end of the run.
        // Each written run covers at least one cell, so it comes to an end. With the pairs (0, 3)
        // and (5, 2) i goes from 0 to 3 and then to 5.
        for (size_t i = 0; i < c.cells.size();) {
            const uint8_t value = r.get<uint8_t>();
            const auto run = static_cast<size_t>(r.get<uint64_t>());
            for (size_t end = i + run; i < end; ++i)
                c.cells[i].visited = value;
        }
        for (const auto& b : c.brushes)
            r.getInto(b->visitMark);
    }
    assert(r.atEnd());
}

bool sameBlocks(const WorldImage& a, const WorldImage& b) {
    if (a.head != b.head || a.units != b.units || a.containers.size() != b.containers.size()) return false;
    // Shared blocks are settled by comparing the pointers. The bytes are compared just for blocks
    // held separately, which can still be equal.
    for (size_t i = 0; i < a.containers.size(); ++i)
        if (a.containers[i] != b.containers[i] && *a.containers[i] != *b.containers[i]) return false;
    return true;
}

} // namespace

// Counts the image's own strings in full, but divides each container block by the number of its
// holders. A block shared by four images adds a quarter to each of them, so the result for one
// image changes when others are made or freed.
size_t WorldImage::bytes() const {
    size_t total = sizeof(WorldImage) + head.capacity() + selection.capacity() + units.capacity() +
                   marks.capacity() + containers.capacity() * sizeof(containers[0]);
    for (const auto& block : containers) {
        const auto holders = static_cast<size_t>(block.use_count());
        total += (sizeof(std::string) + block->capacity() + 32) / (holders ? holders : 1);
    }
    return total;
}

// Whatever `image` held is replaced. `previous` may be null, in which case each container gets a
// block of its own.
void captureWorld(const World& world, WorldImage& image, const WorldImage* previous) {
    const Numbering numbering(world);
    image.head.clear();
    image.selection.clear();
    image.units.clear();
    image.marks.clear();
    image.containers.clear();
    writeHead(world, numbering, image.head);
    writeSelection(world, numbering, image.selection);
    writeUnits(world, numbering, image.units);
    writeMarks(world, image.marks);

    // A container usually keeps its place, so its block is looked for there first; one
    // inserted or deleted shifts the rest, which are then found by their bytes.
    std::unordered_map<std::string_view, std::shared_ptr<const std::string>> earlier;
    auto earlierBlock = [&](size_t i, const std::string& block) -> std::shared_ptr<const std::string> {
        if (!previous) return nullptr;
        // If container 0 of three is deleted, the old container 1 is compared with the old block 0
        // first and fails. The map then finds its old block, provided that its references to other
        // containers still have the same numbers.
        if (i < previous->containers.size() && *previous->containers[i] == block)
            return previous->containers[i];
        // The map is filled at the first miss, so a capture in which every block matches in place
        // hashes nothing. Its keys are views into the blocks, which the values beside them keep
        // alive.
        if (earlier.empty())
            for (const auto& b : previous->containers)
                earlier.emplace(*b, b);
        auto it = earlier.find(block);
        return it != earlier.end() ? it->second : nullptr;
    };
    image.containers.reserve(world.containers.size());
    // One buffer serves all containers, so a block that is already known costs no new string. A
    // changed one is copied out of it.
    std::string scratch;
    for (size_t i = 0; i < world.containers.size(); ++i) {
        scratch.clear();
        writeContainer(*world.containers[i], static_cast<int32_t>(i), numbering, scratch);
        std::shared_ptr<const std::string> shared = earlierBlock(i, scratch);
        image.containers.push_back(shared ? std::move(shared) : std::make_shared<const std::string>(scratch));
    }
}

// Builds the whole model on the side and reads the image to its end before touching the world. The
// world's earlier objects are all destroyed, so pointers to them held elsewhere must not be used
// after the call.
void restoreWorld(World& world, const WorldImage& image) {
    Rebuilt rebuilt;
    Reader head(image.head);
    const auto serialCounter = head.get<int32_t>();
    const auto randomState = head.get<uint32_t>();
    const auto containerCount = head.get<uint32_t>();
    const auto groupCount = head.get<uint32_t>();
    assert(containerCount == image.containers.size());
    (void)containerCount;

    rebuilt.containers.reserve(image.containers.size());
    for (const auto& block : image.containers)
        rebuilt.containers.push_back(makeContainer(*block));
    {
        Reader units(image.units);
        // Just the number of units is needed here. fillUnits starts again at the beginning of the
        // same string.
        rebuilt.units.resize(units.get<uint32_t>());
        for (auto& u : rebuilt.units)
            u = std::make_unique<MoveEntity>();
    }
    // The order matters: this loop sizes the grids, fillUnits stores pointers to their cells, and
    // fillMarks writes a mark into every one of them.
    for (size_t i = 0; i < image.containers.size(); ++i)
        fillContainer(*image.containers[i], static_cast<int32_t>(i), rebuilt);
    fillUnits(image.units, rebuilt);
    fillMarks(image.marks, rebuilt);

    // The head reader stands just behind the counts, where the groups begin. Their members are
    // pointers into the rebuilt containers, which by now exist.
    for (uint32_t i = 0; i < groupCount; ++i) {
        auto g = std::make_unique<ContainerGroup>();
        head.getInto(g->origin);
        head.getInto(g->name);
        g->containers.resize(head.get<uint32_t>());
        for (Container*& c : g->containers)
            c = rebuilt.container(head.get<int32_t>(), kNone);
        rebuilt.groups.push_back(std::move(g));
    }
    assert(head.atEnd());

    Reader selection(image.selection);
    Container* selectedContainer = rebuilt.container(selection.get<int32_t>(), kNone);
    const auto group = selection.get<int32_t>();
    ContainerGroup* selectedGroup =
        group == kNone ? nullptr : rebuilt.groups[static_cast<size_t>(group)].get();
    const auto kind = selection.get<ItemKind>();
    const auto ref = selection.get<ItemRef>();
    SelectedItem item;
    // The stored kind decides in which list the reference is looked up, as the number alone does
    // not tell a brush from a road or a waypoint.
    switch (kind) {
    case ItemKind::Brush:
        item = SelectedItem::of(rebuilt.brush(ref, kNone));
        break;
    case ItemKind::Road:
        item = SelectedItem::of(rebuilt.road(ref, kNone));
        break;
    case ItemKind::WayPoint:
        item = SelectedItem::of(rebuilt.wayPoint(ref, kNone));
        break;
    case ItemKind::Unit:
        item = SelectedItem::of(rebuilt.unit(ref.container));
        break;
    case ItemKind::RoadTestMarker:
        item = SelectedItem::roadTestMarker();
        break;
    case ItemKind::None:
        break;
    }
    // Has to come after fillUnits, which overwrites the flags and would wipe out the bit. One byte
    // is read for each container, selected or not, to keep in step with the writer.
    for (const auto& c : rebuilt.containers)
        if (selection.get<uint8_t>()) c->flags |= kContainerSelected;
    assert(selection.atEnd());

    // The old units go first: the rebuilt model holds its own registrations, and freeing a
    // unit touches no cell.
    world.moveEntities.clear();
    world.containers.clear();
    world.groups.clear();
    // Moving the vectors moves the owning pointers and not the objects, so the references between
    // them and the selection pointers found above stay valid.
    world.containers = std::move(rebuilt.containers);
    world.groups = std::move(rebuilt.groups);
    world.moveEntities = std::move(rebuilt.units);
    world.serialCounter = serialCounter;
    world.random.state = randomState;
    world.selectedContainer = selectedContainer;
    world.selectedGroup = selectedGroup;
    world.selectedItem = item;
    // Runs once every field is in place, so the lists are refreshed from the restored model and
    // selection.
    if (world.listRefresh) {
        world.listRefresh->refreshContainerList();
        world.listRefresh->refreshGroupList();
    }
}

// Leaves out the selection and the visit marks, so endStep does not record a step for a command
// that changed nothing else.
bool sameModel(const WorldImage& a, const WorldImage& b) { return sameBlocks(a, b); }

// The strict form, which also requires the same selection and the same visit marks.
bool sameImage(const WorldImage& a, const WorldImage& b) {
    return sameBlocks(a, b) && a.selection == b.selection && a.marks == b.marks;
}

} // namespace waygrid
