#include "files/world_file.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <unordered_map>

#include "files/world_commands.h"
#include "model/world.h"
#include "navigation/waypoint_graph.h"
#include "world/brush.h"
#include "world/container.h"
#include "world/group.h"
#include "world/shapes.h"
#include "world/waypoint.h"

namespace waygrid {

namespace {

// A container grid addresses columns and rows as signed 16-bit values.
constexpr uint32_t kMaxGridSide = 32767;

constexpr size_t kNamedHeaderSize = 76;   // name, position, width, height, cellSize, yaw, corners, brushCount
constexpr size_t kUnnamedHeaderSize = 44; // the same without the name

struct BrushRecord {
    int32_t kind = 0;
    // Its points are ContainerRecord.points[firstPoint, firstPoint + pointCount), and the
    // lines through its edges ContainerRecord.edgeLines over the same range.
    uint32_t firstPoint = 0;
    uint32_t pointCount = 0;
    uint32_t flags = 0;
    int32_t link = -1;
    bool dropped = false;
};

struct ContainerRecord {
    bool named = false;
    char name[32] = {};
    Vec3 position;
    uint16_t width = 0;
    uint16_t height = 0;
    float cellSize = 0.0f;
    float yaw = 0.0f;
    float cornerHeights[4] = {};
    std::vector<BrushRecord> brushes;
    std::vector<Vec2> points;         // the points of all brushes, one after the other
    std::vector<EdgeLine> edgeLines;  // edge line k of each brush, as buildEdgeLines makes it
    std::vector<Vec2> waypoints;      // non-finite and off-grid ones already left out
    std::vector<int> wayPointIndices; // index in the file of each kept waypoint
};

// A whole file, read and checked, before anything in the world changes.
struct WorldFileContents {
    std::vector<ContainerRecord> containers;
};

class ByteReader {
public:
    explicit ByteReader(std::span<const uint8_t> bytes) : bytes_(bytes) {}

    size_t offset() const { return offset_; }
    size_t left() const { return bytes_.size() - offset_; }
    bool has(uint64_t n) const { return n <= left(); }

    uint32_t u32() {
        uint32_t v = uint32_t{bytes_[offset_]} | uint32_t{bytes_[offset_ + 1]} << 8 |
                     uint32_t{bytes_[offset_ + 2]} << 16 | uint32_t{bytes_[offset_ + 3]} << 24;
        offset_ += 4;
        return v;
    }
    uint16_t u16() {
        uint16_t v = static_cast<uint16_t>(bytes_[offset_] | bytes_[offset_ + 1] << 8);
        offset_ += 2;
        return v;
    }
    int32_t i32() { return static_cast<int32_t>(u32()); }
    float f32() { return std::bit_cast<float>(u32()); }
    Vec2 vec2() {
        float x = f32();
        float z = f32();
        return {x, z};
    }
    void copy(char* out, size_t n) {
        std::memcpy(out, bytes_.data() + offset_, n);
        offset_ += n;
    }
    void vec2s(Vec2* out, size_t n) {
        if constexpr (std::endian::native == std::endian::little && sizeof(Vec2) == 8) {
            std::memcpy(static_cast<void*>(out), bytes_.data() + offset_, 8 * n);
            offset_ += 8 * n;
        } else {
            for (size_t k = 0; k < n; ++k)
                out[k] = vec2();
        }
    }

private:
    std::span<const uint8_t> bytes_;
    size_t offset_ = 0;
};

std::string containerLabel(int c) { return "container " + std::to_string(c); }
std::string brushLabel(int c, int b) { return containerLabel(c) + ", brush " + std::to_string(b); }

bool refuse(WorldFileCheck& check, std::string problem, size_t offset) {
    check.ok = false;
    check.problem = std::move(problem);
    check.offset = offset;
    return false;
}

// The cell lookup of a container with this header, without building it.
bool onGrid(const ContainerRecord& c, Vec2 p) {
    const float extentX = static_cast<float>(c.width) * c.cellSize;
    const float extentZ = static_cast<float>(c.height) * c.cellSize;
    const float u = extentX * 0.5f + p.x;
    const float v = extentZ * 0.5f + p.z;
    if (!(u >= 0.0f) || !(v >= 0.0f) || !(u < extentX) || !(v < extentZ)) return false;
    const auto column = static_cast<int32_t>(u / c.cellSize);
    const auto row = static_cast<int32_t>(v / c.cellSize);
    return column < c.width && row < c.height;
}

// The test of firstEdgeWithoutDirection on one edge's line: a line of NaNs or infinities,
// or one whose normal is not of unit length, has no direction.
bool hasDirection(const EdgeLine& line) {
    const float lengthSquared = line.a * line.a + line.b * line.b;
    return std::isfinite(line.a) && std::isfinite(line.b) && std::isfinite(line.c) &&
           !(std::fabs(lengthSquared - 1.0f) > 0.01f);
}

// Fills `lines` with the line through each edge (point k to point k + 1, the last back to
// the first), the lines buildEdgeLines makes, and says why a brush with these points
// cannot be built, or nothing when it can: every point must be finite and every edge must
// have a direction, or its edge line would be made of NaNs.
std::string brushDefect(std::span<const Vec2> points, std::span<EdgeLine> lines) {
    const size_t n = points.size();
    for (size_t k = 0; k < n; ++k)
        if (!isFinite(points[k])) return "point " + std::to_string(k) + " is not finite";
    for (size_t k = 0; k < n; ++k) {
        const size_t next = k + 1 == n ? 0 : k + 1;
        lines[k] = lineThrough(points[k], points[next]);
        if (!hasDirection(lines[k]))
            return "points " + std::to_string(k) + " and " + std::to_string(next) +
                   " are equal or too close to give the edge a direction";
    }
    return {};
}

bool readContainerHeader(ByteReader& in, bool named, int index, ContainerRecord& c, WorldFileCheck& check) {
    const std::string label = containerLabel(index);
    if (!in.has(named ? kNamedHeaderSize : kUnnamedHeaderSize))
        return refuse(check, label + ": the file ends inside the container header", in.offset());
    c.named = named;
    if (named) in.copy(c.name, sizeof c.name);
    const size_t positionAt = in.offset();
    c.position.x = in.f32();
    c.position.y = in.f32();
    c.position.z = in.f32();
    const size_t widthAt = in.offset();
    c.width = in.u16();
    c.height = in.u16();
    const size_t cellSizeAt = in.offset();
    c.cellSize = in.f32();
    const size_t yawAt = in.offset();
    c.yaw = in.f32();
    const size_t cornersAt = in.offset();
    for (float& h : c.cornerHeights)
        h = in.f32();

    if (!isFinite(c.position)) return refuse(check, label + ": the position is not finite", positionAt);
    if (c.width > kMaxGridSide || c.height > kMaxGridSide)
        return refuse(check,
                      label + ": the grid of " + std::to_string(c.width) + " x " + std::to_string(c.height) +
                          " cells is wider or higher than " + std::to_string(kMaxGridSide) + " cells",
                      widthAt);
    const uint64_t cells = uint64_t{c.width} * c.height;
    if (cells > kMaxContainerCells)
        return refuse(check,
                      label + ": the grid of " + std::to_string(c.width) + " x " + std::to_string(c.height) +
                          " cells has more than " + std::to_string(kMaxContainerCells) + " cells",
                      widthAt);
    if (!std::isfinite(c.cellSize) || !(c.cellSize > 0.0f))
        return refuse(check, label + ": the cell size is not a finite number above zero", cellSizeAt);
    if (!std::isfinite(static_cast<float>(c.width) * c.cellSize) ||
        !std::isfinite(static_cast<float>(c.height) * c.cellSize))
        return refuse(check, label + ": the cell size is too large for the grid", cellSizeAt);
    if (!std::isfinite(c.yaw)) return refuse(check, label + ": the yaw is not finite", yawAt);
    for (int k = 0; k < 4; ++k)
        if (!std::isfinite(c.cornerHeights[k]))
            return refuse(check, label + ": corner height " + std::to_string(k) + " is not finite",
                          cornersAt + 4 * static_cast<size_t>(k));
    // The surface must have normals pointing up, or heights and lighting turn into NaNs.
    Container probe;
    probe.halfExtentX = static_cast<float>(c.width) * c.cellSize * 0.5f;
    probe.halfExtentZ = static_cast<float>(c.height) * c.cellSize * 0.5f;
    std::memcpy(probe.cornerHeights, c.cornerHeights, sizeof probe.cornerHeights);
    updateNormals(probe);
    const bool hasArea = probe.halfExtentX > 0.0f && probe.halfExtentZ > 0.0f;
    if (!isFinite(probe.upperNormal) || !isFinite(probe.lowerNormal) ||
        (hasArea && !(probe.upperNormal.y > 0.0f && probe.lowerNormal.y > 0.0f)))
        return refuse(check, label + ": the corner heights are too far apart for the grid to have a surface",
                      cornersAt);
    check.cells += static_cast<int64_t>(cells);
    return true;
}

bool readBrush(ByteReader& in, int c, int b, BrushRecord& brush, std::vector<Vec2>& points,
               std::vector<EdgeLine>& lines, WorldFileCheck& check) {
    // The label is only spelled out for a message.
    const auto label = [c, b] { return brushLabel(c, b); };
    const size_t start = in.offset();
    if (!in.has(8)) return refuse(check, label() + ": the file ends inside the brush", start);
    brush.kind = in.i32();
    const int32_t pointCount = in.i32();
    if (brush.kind != 0 && brush.kind != 1)
        return refuse(check, label() + ": the kind is " + std::to_string(brush.kind) + ", not 0 or 1", start);
    if (pointCount < 0)
        return refuse(check, label() + ": the point count " + std::to_string(pointCount) + " is negative",
                      start + 4);
    if (brush.kind == 1 && pointCount != 4)
        return refuse(check, label() + ": a part line has " + std::to_string(pointCount) + " points, not 4",
                      start + 4);
    const uint64_t rest = uint64_t{8} * static_cast<uint32_t>(pointCount) + 4 + (brush.kind == 1 ? 4 : 0);
    if (!in.has(rest)) {
        if (!in.has(uint64_t{8} * static_cast<uint32_t>(pointCount)))
            return refuse(check,
                          label() + ": the point count " + std::to_string(pointCount) +
                              " is larger than the rest of the file can hold",
                          start + 4);
        // The first field that does not fit: the flags, or a part line's link.
        size_t missingAt = in.offset() + 8 * static_cast<size_t>(pointCount);
        if (in.has(uint64_t{8} * static_cast<uint32_t>(pointCount) + 4)) missingAt += 4;
        return refuse(check, label() + ": the file ends inside the brush", missingAt);
    }
    const size_t first = points.size();
    const auto n = static_cast<size_t>(pointCount);
    brush.firstPoint = static_cast<uint32_t>(first);
    brush.pointCount = static_cast<uint32_t>(pointCount);
    points.resize(first + n);
    lines.resize(first + n);
    in.vec2s(points.data() + first, n);
    brush.flags = in.u32();
    if (brush.kind == 1) brush.link = in.i32();

    std::string defect = brushDefect(std::span<const Vec2>(points).subspan(first, n),
                                     std::span<EdgeLine>(lines).subspan(first, n));
    if (!defect.empty()) {
        brush.dropped = true;
        check.dropped.push_back(label() + ": " + defect);
    } else {
        ++check.brushes;
    }
    return true;
}

bool readContainer(ByteReader& in, bool named, int index, ContainerRecord& c, WorldFileCheck& check) {
    if (!readContainerHeader(in, named, index, c, check)) return false;
    const std::string label = containerLabel(index);

    const size_t brushCountAt = in.offset();
    const int32_t brushCount = in.i32();
    if (brushCount < 0)
        return refuse(check, label + ": the brush count " + std::to_string(brushCount) + " is negative",
                      brushCountAt);
    // The smallest brush record is 12 bytes.
    if (static_cast<uint64_t>(brushCount) > in.left() / 12)
        return refuse(check,
                      label + ": the brush count " + std::to_string(brushCount) +
                          " is larger than the rest of the file can hold",
                      brushCountAt);
    c.brushes.resize(static_cast<size_t>(brushCount));
    // Room for walls and part lines of four points, as far as the file can hold them.
    const size_t points = std::min(size_t{4} * static_cast<size_t>(brushCount), in.left() / 8);
    c.points.reserve(points);
    c.edgeLines.reserve(points);
    for (int b = 0; b < brushCount; ++b)
        if (!readBrush(in, index, b, c.brushes[static_cast<size_t>(b)], c.points, c.edgeLines, check))
            return false;

    const size_t wayPointCountAt = in.offset();
    if (!in.has(4))
        return refuse(check, label + ": the file ends before the waypoint count", wayPointCountAt);
    const int32_t wayPointCount = in.i32();
    if (wayPointCount < 0)
        return refuse(check, label + ": the waypoint count " + std::to_string(wayPointCount) + " is negative",
                      wayPointCountAt);
    if (static_cast<uint64_t>(wayPointCount) > in.left() / 8)
        return refuse(check,
                      label + ": the waypoint count " + std::to_string(wayPointCount) +
                          " is larger than the rest of the file can hold",
                      wayPointCountAt);
    for (int w = 0; w < wayPointCount; ++w) {
        Vec2 p = in.vec2();
        const auto itemLabel = [&] { return label + ", waypoint " + std::to_string(w); };
        if (!isFinite(p)) {
            check.dropped.push_back(itemLabel() + ": the position is not finite");
        } else if (!onGrid(c, p)) {
            check.dropped.push_back(itemLabel() + ": it lies off the grid");
        } else {
            c.waypoints.push_back(p);
            c.wayPointIndices.push_back(w);
            ++check.waypoints;
        }
    }
    return true;
}

bool parseWorldFile(std::span<const uint8_t> bytes, WorldFileContents& contents, WorldFileCheck& check) {
    check = WorldFileCheck{};
    ByteReader in(bytes);
    if (!in.has(8))
        return refuse(check, "the file ends inside the file header", in.offset() + (in.has(4) ? 4 : 0));
    check.version = in.i32();
    const bool named = check.version != 0;
    const size_t countAt = in.offset();
    const int32_t containerCount = in.i32();
    if (containerCount < 0)
        return refuse(check, "the container count " + std::to_string(containerCount) + " is negative",
                      countAt);
    const size_t smallest = (named ? kNamedHeaderSize : kUnnamedHeaderSize) + 4;
    if (static_cast<uint64_t>(containerCount) > in.left() / smallest)
        return refuse(check,
                      "the container count " + std::to_string(containerCount) +
                          " is larger than the rest of the file can hold",
                      countAt);
    contents.containers.resize(static_cast<size_t>(containerCount));
    for (int c = 0; c < containerCount; ++c)
        if (!readContainer(in, named, c, contents.containers[static_cast<size_t>(c)], check)) return false;
    check.containers = containerCount;
    check.ok = true;
    return true;
}

std::string inQuotes(const std::string& path) { return "\"" + path + "\""; }

// Builds the checked contents into the world: the containers with their brushes and
// waypoints, then the cells, the links between the file's containers and the waypoint
// links. Items that cannot be built are added to `dropped`.
void buildWorld(World& world, const WorldFileContents& contents, bool replace, const std::string& path,
                std::vector<std::string>& dropped, CellTrace* trace) {
    ContainerGroup* group = nullptr;
    if (replace) {
        newWorld(world);
        trace = nullptr; // New ends the editor's road test, whose cells a trace shows
    } else {
        char nameBuffer[260] = {};
        std::memcpy(nameBuffer, path.data(), std::min(path.size(), sizeof nameBuffer - 1));
        group = &constructGroup(world, nameBuffer);
        world.selectedGroup = group;
    }

    std::vector<Container*> loaded;
    loaded.reserve(contents.containers.size());
    // The part lines of each loaded container, in brush-list order.
    std::vector<std::vector<PartLine*>> loadedPartLines(contents.containers.size());
    for (size_t index = 0; index < contents.containers.size(); ++index) {
        const ContainerRecord& record = contents.containers[index];
        Container& container = constructContainer(world, record.position, record.width, record.height,
                                                  record.cellSize, record.yaw, record.cornerHeights);
        if (record.named) std::memcpy(container.name, record.name, sizeof container.name);
        loaded.push_back(&container);
        if (group) {
            addContainer(*group, container);
            container.flags |= kContainerSelected;
        }
        container.brushes.reserve(record.brushes.size());
        for (const BrushRecord& b : record.brushes) {
            if (b.dropped) continue;
            // Making the brush with its points adds them in order, as addPoint would.
            const Vec2* points = record.points.data() + b.firstPoint;
            if (b.kind == 1) {
                PartLine& partLine = makePartLine(container, points);
                loadedPartLines[index].push_back(&partLine);
                partLine.flags = b.flags;
                partLine.operations->buildEdgeLines(partLine);
                partLine.otherContainerIndex =
                    static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(b.link) & 0xFFFFu));
            } else {
                Brush& brush = makePolygonBrush(container, static_cast<int>(b.pointCount), points);
                brush.flags = b.flags;
                // The check already took the line through every edge: buildEdgeLines of a
                // polygon would take the same lines again.
                std::copy_n(record.edgeLines.begin() + b.firstPoint, b.pointCount, brush.edgeLines.begin());
                brush.edgeLineCount = static_cast<int32_t>(b.pointCount);
            }
        }
        for (size_t w = 0; w < record.waypoints.size(); ++w) {
            // The cells of a container whose grid memory could not be had do not exist.
            if (!cellAt(container, record.waypoints[w])) {
                dropped.push_back(containerLabel(static_cast<int>(index)) + ", waypoint " +
                                  std::to_string(record.wayPointIndices[w]) + ": its cell does not exist");
                continue;
            }
            makeWayPoint(container, record.waypoints[w]);
        }
    }
    for (Container* container : loaded)
        layoutAllBrushes(*container, trace);

    for (const std::vector<PartLine*>& partLines : loadedPartLines)
        for (PartLine* partLine : partLines) {
            // Only indices of this file's containers resolve; -1 and all others stay unlinked.
            const int index = partLine->otherContainerIndex;
            if (index >= 0 && static_cast<size_t>(index) < loaded.size())
                partLine->otherContainer = loaded[static_cast<size_t>(index)];
        }
    for (const std::vector<PartLine*>& partLines : loadedPartLines)
        for (PartLine* partLine : partLines)
            registerLink(*partLine);
    SegmentQuery query;
    query.trace = trace;
    reconnectWayPoints(query, loaded);

    if (world.listRefresh) {
        world.listRefresh->refreshGroupList();
        world.listRefresh->refreshContainerList();
    }
}

// Little-endian fields into storage sized beforehand.
class ByteWriter {
public:
    explicit ByteWriter(uint8_t* out) : out_(out) {}

    void u32(uint32_t v) {
        if constexpr (std::endian::native == std::endian::little) {
            std::memcpy(out_, &v, 4);
        } else {
            out_[0] = static_cast<uint8_t>(v);
            out_[1] = static_cast<uint8_t>(v >> 8);
            out_[2] = static_cast<uint8_t>(v >> 16);
            out_[3] = static_cast<uint8_t>(v >> 24);
        }
        out_ += 4;
    }
    void u16(uint16_t v) {
        out_[0] = static_cast<uint8_t>(v);
        out_[1] = static_cast<uint8_t>(v >> 8);
        out_ += 2;
    }
    void f32(float v) { u32(std::bit_cast<uint32_t>(v)); }
    void i32(int64_t v) { u32(static_cast<uint32_t>(static_cast<int32_t>(v))); }
    void bytes(const void* data, size_t n) {
        std::memcpy(out_, data, n);
        out_ += n;
    }

private:
    uint8_t* out_;
};

// The number of points Save writes for a brush: a part line stores its four corners
// although two are in use.
int32_t storedPointCount(const Brush& brush, bool partLine) { return partLine ? 4 : brush.pointCount; }

bool readFile(const std::string& path, std::vector<uint8_t>& bytes, std::string& reason) {
    std::error_code ec;
    if (std::filesystem::is_directory(path, ec)) {
        reason = "it is a folder";
        return false;
    }
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) {
        reason = std::strerror(errno);
        return false;
    }
    // Read straight into the buffer, sized to the file (it may still grow or shrink meanwhile).
    const uintmax_t expected = std::filesystem::file_size(path, ec);
    size_t filled = bytes.size();
    bytes.resize(filled + (ec ? 65536 : static_cast<size_t>(expected) + 1));
    size_t n;
    while ((n = std::fread(bytes.data() + filled, 1, bytes.size() - filled, file)) > 0) {
        filled += n;
        if (filled == bytes.size()) bytes.resize(filled * 2);
    }
    bytes.resize(filled);
    const bool failed = std::ferror(file) != 0;
    if (failed) reason = std::strerror(errno);
    std::fclose(file);
    return !failed;
}

bool refuseSave(World& world, const std::string& path, const std::string& reason) {
    showMessage(world, "Cannot save " + inQuotes(path) + ": " + reason + ".");
    return false;
}

} // namespace

WorldFileCheck checkWorldBytes(std::span<const uint8_t> bytes) {
    WorldFileContents contents;
    WorldFileCheck check;
    parseWorldFile(bytes, contents, check);
    return check;
}

bool readWorldBytes(World& world, std::span<const uint8_t> bytes, bool replace, const std::string& path,
                    CellTrace* trace) {
    WorldFileContents contents;
    WorldFileCheck check;
    if (!parseWorldFile(bytes, contents, check)) {
        showMessage(world, "Cannot open " + inQuotes(path) + ": " + check.problem + " (byte " +
                               std::to_string(check.offset) + ").");
        return false;
    }
    std::vector<std::string> dropped = std::move(check.dropped);
    buildWorld(world, contents, replace, path, dropped, trace);
    if (!dropped.empty()) {
        std::string text = "Loaded " + inQuotes(path) + " without these items:";
        for (const std::string& item : dropped)
            text += "\n" + item + ".";
        showMessage(world, text);
    }
    return true;
}

bool readWorld(World& world, const std::string& path, bool replace, CellTrace* trace) {
    std::vector<uint8_t> bytes;
    std::string reason;
    if (!readFile(path, bytes, reason)) {
        showMessage(world, "Cannot open " + inQuotes(path) + ": the file cannot be read (" + reason + ").");
        return false;
    }
    return readWorldBytes(world, bytes, replace, path, trace);
}

std::vector<uint8_t> worldBytes(const World& world) {
    std::unordered_map<const Container*, int64_t> positions;
    positions.reserve(world.containers.size());
    for (size_t i = 0; i < world.containers.size(); ++i)
        positions.emplace(world.containers[i].get(), static_cast<int64_t>(i));

    size_t size = 8;
    for (const auto& container : world.containers) {
        size += kNamedHeaderSize + 4 + 8 * container->waypoints.size();
        for (const auto& brush : container->brushes) {
            const bool partLine = asPartLine(brush.get()) != nullptr;
            size += 12 + (partLine ? 4 : 0) +
                    8 * static_cast<size_t>(std::max(storedPointCount(*brush, partLine), 0));
        }
    }

    std::vector<uint8_t> bytes(size);
    ByteWriter out(bytes.data());
    out.u32(1);
    out.i32(static_cast<int64_t>(world.containers.size()));
    for (const auto& container : world.containers) {
        const Container& c = *container;
        out.bytes(c.name, sizeof c.name);
        out.f32(c.position.x);
        out.f32(c.position.y);
        out.f32(c.position.z);
        out.u16(c.width);
        out.u16(c.height);
        out.f32(c.cellSize);
        out.f32(c.yaw);
        for (float h : c.cornerHeights)
            out.f32(h);
        out.i32(static_cast<int64_t>(c.brushes.size()));
        for (const auto& brush : c.brushes) {
            const PartLine* partLine = asPartLine(brush.get());
            const int32_t count = storedPointCount(*brush, partLine != nullptr);
            out.i32(partLine ? 1 : 0);
            out.i32(count);
            for (int32_t k = 0; k < count; ++k) {
                Vec2 p = static_cast<size_t>(k) < brush->points.size() ? brush->points[static_cast<size_t>(k)]
                                                                       : Vec2{};
                out.f32(p.x);
                out.f32(p.z);
            }
            out.u32(brush->flags);
            if (partLine) {
                // The link is read back as a signed 16-bit value: positions beyond it are
                // written as unlinked rather than wrapped onto another container.
                int64_t link = -1;
                if (partLine->otherContainer) {
                    auto found = positions.find(partLine->otherContainer);
                    if (found != positions.end() && found->second <= INT16_MAX) link = found->second;
                }
                out.i32(link);
            }
        }
        out.i32(static_cast<int64_t>(c.waypoints.size()));
        for (const auto& wayPoint : c.waypoints) {
            out.f32(wayPoint->position.x);
            out.f32(wayPoint->position.z);
        }
    }
    return bytes;
}

bool writeWorld(World& world, const std::string& path) {
    namespace fs = std::filesystem;
    if (path.empty()) return refuseSave(world, path, "no file name was given");
    std::error_code ec;
    fs::path target = path;
    // Saving through a link replaces the file it points to, not the link.
    if (fs::is_symlink(target, ec)) {
        fs::path resolved = fs::weakly_canonical(target, ec);
        if (!ec) target = resolved;
    }
    if (fs::is_directory(target, ec)) return refuseSave(world, path, "it is a folder");

    const std::vector<uint8_t> bytes = worldBytes(world);

    std::string temporary;
    std::FILE* file = nullptr;
    int openError = 0;
    for (int attempt = 0; attempt < 100 && !file; ++attempt) {
        temporary = target.string() + ".saving" + (attempt ? std::to_string(attempt) : std::string());
        file = std::fopen(temporary.c_str(), "wbx");
        openError = errno;
        if (!file && openError != EEXIST) break;
    }
    if (!file)
        return refuseSave(world, path,
                          "the temporary file " + inQuotes(temporary) + " cannot be created (" +
                              std::strerror(openError) + ")");

    errno = 0;
    bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    written = std::fflush(file) == 0 && written;
    int writeError = errno;
    written = std::fclose(file) == 0 && written;
    if (!written) {
        if (writeError == 0) writeError = errno;
        fs::remove(temporary, ec);
        return refuseSave(world, path, std::string("writing failed (") + std::strerror(writeError) + ")");
    }

    fs::file_status old = fs::status(target, ec);
    if (!ec && fs::exists(old)) fs::permissions(temporary, old.permissions(), ec);
    fs::rename(temporary, target, ec);
    if (ec) {
        std::error_code ignored;
        fs::remove(temporary, ignored);
        return refuseSave(world, path, "the file cannot be replaced (" + ec.message() + ")");
    }
    return true;
}

} // namespace waygrid
