#include "files/world_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cassert>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <new>
#include <unordered_map>
#include <utility>

#include "common/float_lanes.h"
#include "common/memory_budget.h"
#include "common/worker_threads.h"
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
    explicit ByteReader(std::span<const uint8_t> bytes, size_t offset = 0) : bytes_(bytes), offset_(offset) {}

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

// The most threads Open uses, and the file bytes each of them must have to pay for its start.
constexpr size_t kMaxOpenThreads = 16;
constexpr size_t kBytesPerOpenThread = size_t{16} << 10;

// The threads Open of a file of `fileBytes` uses for `items` containers: `maxThreads`, or
// when 0 every core the machine reports, up to 16 and as many as the file's size pays for.
size_t openThreads(size_t maxThreads, size_t fileBytes, size_t items) {
    const size_t threads =
        maxThreads ? maxThreads
                   : std::min({processorCount(), kMaxOpenThreads, fileBytes / kBytesPerOpenThread});
    return std::max<size_t>(std::min(threads, items), 1);
}

// The container count a file's header gives, 0 when it gives none.
size_t headerContainerCount(std::span<const uint8_t> bytes) {
    if (bytes.size() < 8) return 0;
    ByteReader in(bytes, 4);
    return static_cast<size_t>(std::max(in.i32(), 0));
}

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

// The lines through the edges from points p[0] … p[3] (lineThrough of each, lane by lane),
// the last to `after`, into `lines`, and in each lane of the result whether its edge has a
// direction. A point that is not finite makes the line of the edge from it NaN.
Ints edgeLinesOfFour(const Vec2* p, Vec2 after, EdgeLine* lines) {
    const Floats ax = {p[0].x, p[1].x, p[2].x, p[3].x};
    const Floats az = {p[0].z, p[1].z, p[2].z, p[3].z};
    const Floats bx = {p[1].x, p[2].x, p[3].x, after.x};
    const Floats bz = {p[1].z, p[2].z, p[3].z, after.z};
    const Floats dx = bx - ax;
    const Floats dz = bz - az;
    const Floats length = squareRoot(dx * dx + dz * dz);
    const Floats a = dz / length;
    const Floats b = -dx / length;
    const Floats c = (dx * az - dz * ax) / length;
    for (int i = 0; i < 4; ++i)
        lines[i] = {a[i], b[i], c[i]};
    // x - x is 0 exactly for finite x, NaN for infinities and NaNs.
    const Floats zero = {};
    const Floats off = a * a + b * b - 1.0f;
    const Ints finite = (a - a == zero) & (b - b == zero) & (c - c == zero);
    return finite & (off <= 0.01f) & (off >= -0.01f);
}

// Whether every point is finite and every edge has a direction, with `lines` filled as
// brushDefect fills them then; four edges at a time.
bool edgeLinesAllHaveDirection(std::span<const Vec2> points, std::span<EdgeLine> lines) {
    const size_t n = points.size();
    size_t k = 0;
    Ints all = ~Ints{};
    for (; k + 4 <= n; k += 4)
        all &= edgeLinesOfFour(points.data() + k, points[k + 4 == n ? 0 : k + 4], lines.data() + k);
    if (!(all[0] & all[1] & all[2] & all[3])) return false;
    for (; k < n; ++k) {
        const size_t next = k + 1 == n ? 0 : k + 1;
        lines[k] = lineThrough(points[k], points[next]);
        if (!isFinite(points[k]) || !hasDirection(lines[k])) return false;
    }
    return true;
}

// Fills `lines` with the line through each edge (point k to point k + 1, the last back to
// the first), the lines buildEdgeLines makes, and says why a brush with these points
// cannot be built, or nothing when it can: every point must be finite and every edge must
// have a direction, or its edge line would be made of NaNs.
std::string brushDefect(std::span<const Vec2> points, std::span<EdgeLine> lines) {
    if (edgeLinesAllHaveDirection(points, lines)) return {};
    // Which point or edge it is, taken in order.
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

// A part line is its points A and B; C and D only close the thin rectangle its cells are
// laid along. A record whose C or D cannot close it (equal, not finite) gets the corners of
// the wall build instead, C = B - 0.1 n and D = A - 0.1 n, rather than losing the part line
// and its link.
std::string partLineDefect(std::span<Vec2> points, std::span<EdgeLine> lines) {
    if (!isFinite(points[0])) return "point 0 is not finite";
    if (!isFinite(points[1])) return "point 1 is not finite";
    const EdgeLine ab = lineThrough(points[0], points[1]);
    if (!hasDirection(ab)) return "points 0 and 1 are equal or too close to give the edge a direction";
    if (brushDefect(points, lines).empty()) return {};
    const Vec2 n{ab.a, ab.b};
    points[2] = points[1] - n * 0.1f;
    points[3] = points[0] - n * 0.1f;
    if (brushDefect(points, lines).empty()) return {};
    return "points 0 and 1 are too close to give the part line a width";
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

    const std::string defect = brush.kind == 1 ? partLineDefect(std::span<Vec2>(points).subspan(first, n),
                                                                std::span<EdgeLine>(lines).subspan(first, n))
                                               : brushDefect(std::span<const Vec2>(points).subspan(first, n),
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

// An upper bound of the memory buildWorld takes for the contents, worked out from the
// counts alone: containers and their cells, brushes with their points and cell references,
// waypoints and every link the graph can hold. Saturates instead of wrapping. The brushes'
// references are taken from `referenceBytes` (brushReferenceBytes of each container) when
// given.
uint64_t memoryNeeded(const WorldFileContents& contents,
                      const std::vector<std::vector<double>>* referenceBytes = nullptr);
void brushReferenceBytes(const ContainerRecord& c, std::vector<double>& out);

// Where the containers of the file start, from `at` on, found by following only the counts
// of brushes, points and waypoints: the starts of containers 0 … m - 1 and, last, where
// container m starts, m being the first container whose counts do not fit the file (or
// `count`). Each of those m containers is read from its start as readContainer reads it
// after the ones before it.
std::vector<size_t> containerStarts(std::span<const uint8_t> bytes, size_t at, bool named, size_t count) {
    std::vector<size_t> starts;
    starts.reserve(count + 1);
    ByteReader in(bytes, at);
    const size_t headerSize = named ? kNamedHeaderSize : kUnnamedHeaderSize;
    for (size_t c = 0; c < count; ++c) {
        starts.push_back(in.offset());
        if (!in.has(headerSize)) return starts;
        ByteReader brushCountAt(bytes, in.offset() + headerSize - 4);
        const int32_t brushCount = brushCountAt.i32();
        in = brushCountAt;
        if (brushCount < 0 || static_cast<uint64_t>(brushCount) > in.left() / 12) return starts;
        for (int32_t b = 0; b < brushCount; ++b) {
            if (!in.has(8)) return starts;
            const int32_t kind = in.i32();
            const int32_t pointCount = in.i32();
            if ((kind != 0 && kind != 1) || pointCount < 0 || (kind == 1 && pointCount != 4)) return starts;
            const uint64_t rest = uint64_t{8} * static_cast<uint32_t>(pointCount) + 4 + (kind == 1 ? 4 : 0);
            if (!in.has(rest)) return starts;
            in = ByteReader(bytes, in.offset() + static_cast<size_t>(rest));
        }
        if (!in.has(4)) return starts;
        const int32_t wayPointCount = in.i32();
        if (wayPointCount < 0 || static_cast<uint64_t>(wayPointCount) > in.left() / 8) return starts;
        in = ByteReader(bytes, in.offset() + 8 * static_cast<size_t>(wayPointCount));
    }
    starts.push_back(in.offset());
    return starts;
}

// Adds what the reading of one container found to the file's check, as reading it after
// the ones before would have.
bool addContainerCheck(WorldFileCheck& check, WorldFileCheck& part, bool read) {
    check.cells += part.cells;
    check.brushes += part.brushes;
    check.waypoints += part.waypoints;
    for (std::string& item : part.dropped)
        check.dropped.push_back(std::move(item));
    if (!read) return refuse(check, std::move(part.problem), part.offset);
    return true;
}

// Reads and checks the whole file into `contents`: with more than one thread, the
// containers whose starts the counts give are read side by side, and what each found is
// taken in file order, so that the check (the first fault, its offset, the dropped items)
// is the one reading them in turn makes.
bool parseWorldFile(std::span<const uint8_t> bytes, WorldFileContents& contents, WorldFileCheck& check,
                    WorkerThreads& threads) {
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
    const auto count = static_cast<size_t>(containerCount);
    contents.containers.resize(count);
    size_t first = 0; // the containers before it are read
    // The brushes' share of the memory need, taken on the threads that read them.
    std::vector<std::vector<double>> referenceBytes;
    if (threads.size() > 1) {
        const std::vector<size_t> starts = containerStarts(bytes, in.offset(), named, count);
        const size_t side = starts.size() - 1;
        std::vector<WorldFileCheck> parts(side);
        std::vector<uint8_t> read(side);
        referenceBytes.resize(side == count ? count : 0);
        threads.forEach(side, [&](size_t c, size_t) {
            ByteReader at(bytes, starts[c]);
            read[c] = readContainer(at, named, static_cast<int>(c), contents.containers[c], parts[c]);
            assert(!read[c] || at.offset() == starts[c + 1]);
            if (read[c] && !referenceBytes.empty())
                brushReferenceBytes(contents.containers[c], referenceBytes[c]);
        });
        for (size_t c = 0; c < side; ++c)
            if (!addContainerCheck(check, parts[c], read[c])) return false;
        first = side;
        in = ByteReader(bytes, starts[side]);
    }
    for (size_t c = first; c < count; ++c)
        if (!readContainer(in, named, static_cast<int>(c), contents.containers[c], check)) return false;
    check.containers = containerCount;
    // The file's bytes and their records stay while the world is built.
    const uint64_t built = memoryNeeded(contents, referenceBytes.empty() ? nullptr : &referenceBytes);
    check.memoryNeeded = built > UINT64_MAX - bytes.size() ? UINT64_MAX : built + bytes.size();
    check.ok = true;
    return true;
}

std::string inQuotes(const std::string& path) { return "\"" + path + "\""; }

// What one brush reference costs: the pointer in the cell's list (with its share of the
// list's header), the cell index in the brush's refCells and in the layout's gathering
// list, each of which may be twice the size it needs while growing.
constexpr uint64_t kBrushRefBytes = 2 * (sizeof(Brush*) + 8 + 2 * sizeof(int32_t));

using Doubles = double __attribute__((vector_size(16)));
using Bits = int64_t __attribute__((vector_size(16)));

// std::ceil of each lane, for lanes that are not negative and not NaN: below 2^52, adding
// and subtracting 2^52 rounds to a whole number, one short when it rounded down; from 2^52
// on every double is whole.
Doubles ceilOfPositive(Doubles x) {
    const Doubles big = {0x1p52, 0x1p52};
    const Doubles rounded = (x + big) - big;
    const Doubles up = rounded < x ? rounded + 1.0 : rounded;
    return x < big ? up : x;
}

Doubles absolute(Doubles x) {
    const Bits sign = {INT64_MIN, INT64_MIN};
    return reinterpret_cast<Doubles>(reinterpret_cast<Bits>(x) & ~sign);
}

} // namespace

// Two edges at a time, each lane as the one-edge formula takes it, and added to the sum in
// edge order.
double outlineCellBound(std::span<const Vec2> points, float cellSize) {
    const size_t n = points.size();
    const auto edgeEnd = [&](size_t k) { return points[k + 1 == n ? 0 : k + 1]; };
    double cells = 0.0;
    size_t k = 0;
    for (; k + 2 <= n; k += 2) {
        const Vec2 p0 = points[k], p1 = points[k + 1], q0 = p1, q1 = edgeEnd(k + 1);
        const Doubles dx =
            absolute(Doubles{p0.x, p1.x} - Doubles{q0.x, q1.x}) / static_cast<double>(cellSize);
        const Doubles dz =
            absolute(Doubles{p0.z, p1.z} - Doubles{q0.z, q1.z}) / static_cast<double>(cellSize);
        const Doubles edge = ceilOfPositive(dx) + ceilOfPositive(dz) + 2.0;
        cells += edge[0];
        cells += edge[1];
    }
    for (; k < n; ++k) {
        const Vec2 p = points[k], q = edgeEnd(k);
        const double dx = std::fabs(static_cast<double>(p.x) - q.x) / cellSize;
        const double dz = std::fabs(static_cast<double>(p.z) - q.z) / cellSize;
        cells += std::ceil(dx) + std::ceil(dz) + 2.0;
    }
    return cells;
}

namespace {

// What the cell references of each brush of the container that would load may take at
// most, in brush order (none when it has no cells).
void brushReferenceBytes(const ContainerRecord& c, std::vector<double>& out) {
    const double cells = static_cast<double>(c.width) * c.height;
    if (cells == 0.0) return;
    for (const BrushRecord& b : c.brushes) {
        if (b.dropped) continue;
        const double refs =
            outlineCellBound(std::span<const Vec2>(c.points).subspan(b.firstPoint, b.pointCount), c.cellSize);
        // A brush is referenced once per cell at most.
        out.push_back(std::min(refs, cells) * kBrushRefBytes);
    }
}

uint64_t memoryNeeded(const WorldFileContents& contents,
                      const std::vector<std::vector<double>>* referenceBytes) {
    double bytes = 0.0;
    std::vector<double> computed;
    for (size_t index = 0; index < contents.containers.size(); ++index) {
        const ContainerRecord& c = contents.containers[index];
        const double* refBytes = nullptr;
        if (referenceBytes) {
            refBytes = (*referenceBytes)[index].data();
        } else {
            computed.clear();
            brushReferenceBytes(c, computed);
            refBytes = computed.data();
        }
        const double cells = static_cast<double>(c.width) * c.height;
        // The cells, and the layout's mark of the last brush to enter each.
        bytes += sizeof(Container) + cells * (sizeof(Cell) + sizeof(uint32_t));
        bytes += sizeof(ContainerRecord) + c.brushes.capacity() * sizeof(BrushRecord) +
                 c.points.capacity() * (sizeof(Vec2) + sizeof(EdgeLine)) +
                 c.waypoints.capacity() * sizeof(Vec2) + c.wayPointIndices.capacity() * sizeof(int);
        for (const BrushRecord& b : c.brushes) {
            if (b.dropped) continue;
            bytes += sizeof(PartLine) + 64.0 + b.pointCount * (sizeof(Vec2) + sizeof(EdgeLine));
            if (cells == 0.0) continue;
            bytes += *refBytes++;
        }
        const double wayPoints = static_cast<double>(c.waypoints.size());
        bytes += wayPoints * (sizeof(WayPoint) + 2 * sizeof(void*) + 2 * sizeof(WayPoint*));
        bytes += static_cast<double>(wayPointGraphBytes(c.waypoints.size()));
    }
    return bytes >= 1.8e19 ? UINT64_MAX : static_cast<uint64_t>(bytes);
}

// Builds container `index` of the file into `container`: its brushes, laid out while they
// are still in the cache, and its waypoints. Its part lines go to `partLines` in brush-list
// order, its waypoints without a cell to `dropped`.
void buildContainer(Container& container, const ContainerRecord& record, size_t index, LayoutScratch& layout,
                    CellTrace* trace, std::vector<PartLine*>& partLines, std::vector<std::string>& dropped) {
    if (record.named) std::memcpy(container.name, record.name, sizeof container.name);
    container.brushes.reserve(record.brushes.size());
    size_t brushBytes = 0;
    for (const BrushRecord& b : record.brushes)
        if (!b.dropped) brushBytes += BrushBlock::slotBytes(b.kind == 1 ? sizeof(PartLine) : sizeof(Brush));
    BrushBlock block(brushBytes);
    for (const BrushRecord& b : record.brushes) {
        if (b.dropped) continue;
        // Making the brush with its points adds them in order, as addPoint would.
        const Vec2* points = record.points.data() + b.firstPoint;
        if (b.kind == 1) {
            PartLine& partLine = makePartLine(container, points, &block);
            partLines.push_back(&partLine);
            partLine.flags = b.flags;
            partLine.operations->buildEdgeLines(partLine);
            partLine.otherContainerIndex =
                static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(b.link) & 0xFFFFu));
        } else {
            Brush& brush = makePolygonBrush(container, static_cast<int>(b.pointCount), points, &block);
            brush.flags = b.flags;
            // The check already took the line through every edge: buildEdgeLines of a
            // polygon would take the same lines again.
            std::copy_n(record.edgeLines.begin() + b.firstPoint, b.pointCount, brush.edgeLines.begin());
            brush.edgeLineCount = static_cast<int32_t>(b.pointCount);
        }
    }
    layoutAllBrushes(container, layout, trace);
    container.waypoints.reserve(record.waypoints.size());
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

// Tested pairs of a container's waypoints, both directions counted.
size_t orderedPairs(size_t wayPoints) { return wayPoints < 2 ? 0 : wayPoints * (wayPoints - 1); }

// What one thread of the parallel build keeps from container to container, on cache lines
// of its own.
struct alignas(64) BuildWorker {
    LayoutScratch layout;
    SegmentQuery query;
};

// Moves a container's stage in the parallel build on, waking the threads that wait for it.
void settleStage(std::atomic<uint8_t>& stage, uint8_t to) {
    stage.store(to, std::memory_order_release);
    stage.notify_all();
}

// The containers built (and those linked at once, linked) on `threads` threads, each
// container by the thread that takes it, in `built` at its place in the file. The calling
// thread takes containers too and alone reports progress, as the share of `linkedAtOnce`'s
// pairs done, times `share`.
// A thread that finds no container left to take joins the links still under way, the
// latest first, so that the threads end together rather than a container's time apart.
void buildContainersOnThreads(const WorldFileContents& contents, WorkerThreads& threads,
                              std::vector<std::unique_ptr<Container>>& built,
                              std::vector<std::vector<PartLine*>>& partLines,
                              std::vector<std::vector<std::string>>& dropped,
                              const std::vector<bool>& linkedAtOnce, size_t pairsAtOnce, double share,
                              const LinkProgress& progress) {
    const size_t count = contents.containers.size();
    std::vector<BuildWorker> state(threads.size());
    std::vector<SharedLink> links(count);
    // Per container: kBuilding while it is built, kLinking once its link may be joined,
    // kNoLink when it has none to join (linked afterwards, or its build failed).
    enum : uint8_t { kBuilding, kLinking, kNoLink };
    std::vector<std::atomic<uint8_t>> stage(count); // all kBuilding
    std::atomic<size_t> pairsDone{0};
    const auto tested = [&](size_t k, size_t pairs) {
        const size_t done = pairsDone.fetch_add(pairs) + pairs;
        // Only the calling thread reports: the callback may draw.
        if (k == 0 && pairsAtOnce && pairs)
            progress(share * (static_cast<double>(done) / static_cast<double>(pairsAtOnce)));
    };
    // Items past the containers are taken only once every container is: each joins the links
    // under way, then those of the containers still being built as each build ends.
    threads.lastForEach(count + threads.size(), [&](size_t i, size_t k) {
        if (i >= count) {
            for (size_t c = count; c-- > 0;)
                if (stage[c].load(std::memory_order_acquire) == kLinking)
                    tested(k, joinSharedLink(state[k].query, links[c]));
            for (size_t c = count; c-- > 0;) {
                stage[c].wait(kBuilding, std::memory_order_acquire);
                if (stage[c].load(std::memory_order_acquire) == kLinking)
                    tested(k, joinSharedLink(state[k].query, links[c]));
            }
            return;
        }
        // Whatever happens to the build, no thread waits for this container for ever.
        struct Unsettled {
            std::atomic<uint8_t>& stage;
            bool settled = false;
            ~Unsettled() {
                if (!settled) settleStage(stage, kNoLink);
            }
        } unsettled{stage[i]};
        const ContainerRecord& record = contents.containers[i];
        std::vector<std::unique_ptr<Container>> one;
        Container& container = constructContainer(one, record.position, record.width, record.height,
                                                  record.cellSize, record.yaw, record.cornerHeights);
        built[i] = std::move(one.front());
        buildContainer(container, record, i, state[k].layout, nullptr, partLines[i], dropped[i]);
        if (!linkedAtOnce[i]) return;
        startSharedLink(links[i], container);
        unsettled.settled = true;
        settleStage(stage[i], kLinking);
        tested(k, joinSharedLink(state[k].query, links[i]));
    });
}

// Builds the checked contents into the world: the containers with their brushes and
// waypoints, then the cells, the links between the file's containers and the waypoint
// links. Items that cannot be built are added to `dropped`.
// The world is built beside the one on screen and takes its place (Open) or joins it
// (OpenGroup) only once complete, so a failure on the way leaves the world as it was.
// With more than one thread (and no trace) the containers are built side by side, each
// linked right after it is built unless it holds so many of the pairs that sharing its
// tests among all threads afterwards balances better; the world is the same either way.
// The waypoints linked afterwards are linked on at most `linkThreads` threads (0: all).
void buildWorld(World& world, const WorldFileContents& contents, bool replace, const std::string& path,
                std::vector<std::string>& dropped, CellTrace* trace, WorkerThreads& threads,
                size_t linkThreads) {
    std::vector<std::unique_ptr<Container>> staged;
    std::vector<std::unique_ptr<ContainerGroup>> stagedGroups;
    ContainerGroup* group = nullptr;
    if (replace) {
        trace = nullptr; // New ends the editor's road test, whose cells a trace shows
    } else {
        char nameBuffer[260] = {};
        std::memcpy(nameBuffer, path.data(), std::min(path.size(), sizeof nameBuffer - 1));
        group = &constructGroup(stagedGroups, nameBuffer);
    }
    // The road test's cells are only appended once the build is complete.
    CellTrace stagedTrace;
    CellTrace* const finalTrace = trace;
    if (trace) trace = &stagedTrace;

    const size_t count = contents.containers.size();
    const LinkProgress progress = [&world](double fraction) { world.services->progress("Open", fraction); };

    std::vector<Container*> loaded;
    loaded.reserve(count);
    // The part lines of each loaded container, in brush-list order.
    std::vector<std::vector<PartLine*>> loadedPartLines(count);
    // The containers whose waypoints are linked after all are built, all together.
    std::vector<Container*> linkedAfter;
    double shareAtOnce = 0.0;
    // Traced walks show their cells in container order.
    if (trace || threads.size() < 2) {
        LayoutScratch layout;
        for (size_t index = 0; index < count; ++index) {
            const ContainerRecord& record = contents.containers[index];
            Container& container = constructContainer(staged, record.position, record.width, record.height,
                                                      record.cellSize, record.yaw, record.cornerHeights);
            loaded.push_back(&container);
            if (group) {
                addContainer(*group, container);
                container.flags |= kContainerSelected;
            }
            // The walks and their trace come in container order, as they would after all
            // containers were built.
            buildContainer(container, record, index, layout, trace, loadedPartLines[index], dropped);
        }
        linkedAfter = loaded;
    } else {
        size_t pairs = 0;
        for (const ContainerRecord& record : contents.containers)
            pairs += orderedPairs(record.waypoints.size());
        // A container linked on one thread must leave enough work for the others meanwhile.
        std::vector<bool> linkedAtOnce(count);
        size_t pairsAtOnce = 0;
        for (size_t index = 0; index < count; ++index) {
            const size_t n = orderedPairs(contents.containers[index].waypoints.size());
            linkedAtOnce[index] = linkedOnOneThread(n, pairs, threads.size());
            if (linkedAtOnce[index]) pairsAtOnce += n;
        }
        shareAtOnce = pairs ? static_cast<double>(pairsAtOnce) / static_cast<double>(pairs) : 1.0;
        staged.resize(count);
        std::vector<std::vector<std::string>> containerDropped(count);
        buildContainersOnThreads(contents, threads, staged, loadedPartLines, containerDropped, linkedAtOnce,
                                 pairsAtOnce, shareAtOnce, progress);
        // Other threads may have linked the last containers.
        if (pairsAtOnce) progress(shareAtOnce);
        for (size_t index = 0; index < count; ++index) {
            Container& container = *staged[index];
            loaded.push_back(&container);
            if (group) {
                addContainer(*group, container);
                container.flags |= kContainerSelected;
            }
            for (std::string& item : containerDropped[index])
                dropped.push_back(std::move(item));
            if (!linkedAtOnce[index]) linkedAfter.push_back(&container);
        }
    }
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
    if (!linkedAfter.empty()) {
        SegmentQuery query;
        query.trace = trace;
        // Rising from where the containers linked at once left it, and ending at 1.
        const LinkProgress rest = [&](double fraction) {
            progress(std::min(shareAtOnce + (1.0 - shareAtOnce) * fraction, 1.0));
        };
        reconnectWayPoints(query, linkedAfter, &rest, linkThreads);
    }
    world.services->progressDone();

    // Room for what joins the world is made first: once the old world is cleared, nothing
    // may fail.
    world.containers.reserve((replace ? 0 : world.containers.size()) + staged.size());
    world.groups.reserve((replace ? 0 : world.groups.size()) + stagedGroups.size());
    if (finalTrace) finalTrace->reserve(finalTrace->size() + stagedTrace.size());
    if (replace) newWorld(world);
    for (auto& container : staged)
        world.containers.push_back(std::move(container));
    for (auto& g : stagedGroups)
        world.groups.push_back(std::move(g));
    if (group) world.selectedGroup = group;
    if (finalTrace) finalTrace->insert(finalTrace->end(), stagedTrace.begin(), stagedTrace.end());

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

bool refuseSave(World& world, const std::string& path, const std::string& reason) {
    showMessage(world, "Cannot save " + inQuotes(path) + ": " + reason + ".");
    return false;
}

} // namespace

// Only a regular file (or a link to one) is read: a device or a FIFO would be read without
// end or would block.
bool readWorldFile(const std::string& path, std::vector<uint8_t>& bytes, std::string& reason) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        reason = std::strerror(errno);
        return false;
    }
    struct stat info {};
    bool ok = ::fstat(fd, &info) == 0;
    if (!ok) {
        reason = std::strerror(errno);
    } else if (S_ISDIR(info.st_mode)) {
        reason = "it is a folder";
        ok = false;
    } else if (!S_ISREG(info.st_mode)) {
        reason = "it is not a regular file";
        ok = false;
    } else if (static_cast<uint64_t>(info.st_size) > memoryBudget()) {
        reason = "it holds " + byteSizeText(static_cast<uint64_t>(info.st_size)) +
                 ", more than the memory budget of " + byteSizeText(memoryBudget());
        ok = false;
    }
    if (!ok) {
        ::close(fd);
        return false;
    }
    // Read straight into the buffer, sized to the file (it may still grow or shrink meanwhile).
    size_t filled = bytes.size();
    try {
        bytes.resize(filled + static_cast<size_t>(info.st_size) + 1);
        for (;;) {
            const ssize_t n = ::read(fd, bytes.data() + filled, bytes.size() - filled);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) {
                reason = std::strerror(errno);
                ok = false;
                break;
            }
            if (n == 0) break;
            filled += static_cast<size_t>(n);
            if (filled == bytes.size()) {
                if (filled > memoryBudget()) {
                    reason = "it grew beyond the memory budget of " + byteSizeText(memoryBudget()) +
                             " while being read";
                    ok = false;
                    break;
                }
                bytes.resize(filled * 2);
            }
        }
    } catch (const std::bad_alloc&) {
        reason = "there is not enough memory to hold it";
        ok = false;
    }
    ::close(fd);
    bytes.resize(ok ? filled : 0);
    return ok;
}

WorldFileCheck checkWorldBytes(std::span<const uint8_t> bytes, size_t maxThreads) {
    WorldFileContents contents;
    WorldFileCheck check;
    WorkerThreads threads(openThreads(maxThreads, bytes.size(), headerContainerCount(bytes)));
    parseWorldFile(bytes, contents, check, threads);
    return check;
}

bool readWorldBytes(World& world, std::span<const uint8_t> bytes, bool replace, const std::string& path,
                    CellTrace* trace, size_t maxThreads) {
    std::vector<std::string> dropped;
    // Memory may run out while the file is read as well as while the world is built: either
    // way the world stays as it was.
    try {
        WorldFileContents contents;
        WorldFileCheck check;
        // Started before the file is checked, so that they are ready when its containers are.
        WorkerThreads threads(openThreads(maxThreads, bytes.size(), headerContainerCount(bytes)));
        if (!parseWorldFile(bytes, contents, check, threads)) {
            showMessage(world, "Cannot open " + inQuotes(path) + ": " + check.problem + " (byte " +
                                   std::to_string(check.offset) + ").");
            return false;
        }
        if (check.memoryNeeded > memoryBudget()) {
            showMessage(world, "Cannot open " + inQuotes(path) + ": loading it would take " +
                                   byteSizeText(check.memoryNeeded) +
                                   " of memory, more than the memory budget of " +
                                   byteSizeText(memoryBudget()) + ".");
            return false;
        }
        dropped = std::move(check.dropped);
        // One thread asked for: the plain build links on the calling thread too.
        buildWorld(world, contents, replace, path, dropped, trace, threads, maxThreads == 1 ? 1 : 0);
    } catch (const std::bad_alloc&) {
        showMessage(world, "Cannot open " + inQuotes(path) + ": there is not enough memory to load it.");
        return false;
    }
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
    if (!readWorldFile(path, bytes, reason)) {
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

namespace {

// The name of a save's temporary file beside the target: unique to this process and save,
// so an earlier save's leftover (after a kill) never stands in the way.
std::string temporaryName(const std::string& target, int attempt) {
    static std::atomic<uint64_t> saves{0};
    const uint64_t clock = static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    char suffix[64];
    std::snprintf(suffix, sizeof suffix, ".saving-%ld-%llx-%d", static_cast<long>(::getpid()),
                  static_cast<unsigned long long>(clock ^ (saves.fetch_add(1) << 40)), attempt);
    return target + suffix;
}

bool writeAll(int fd, const std::vector<uint8_t>& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

// The folder holding `path`, synced so that the rename into it survives a crash.
void syncFolderOf(const std::filesystem::path& path) {
    std::filesystem::path folder = path.parent_path();
    if (folder.empty()) folder = ".";
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

} // namespace

bool writeWorld(World& world, const std::string& path) {
    namespace fs = std::filesystem;
    if (path.empty()) return refuseSave(world, path, "no file name was given");
    fs::path target = path;
    struct stat link {};
    const bool present = ::lstat(path.c_str(), &link) == 0;
    mode_t mode = 0666; // a new file: as the shell's > makes it, less the umask
    if (present) {
        struct stat info {};
        if (::stat(path.c_str(), &info) != 0)
            return refuseSave(world, path,
                              "it is a link that leads to no file (" + std::string(std::strerror(errno)) +
                                  ")");
        if (S_ISDIR(info.st_mode)) return refuseSave(world, path, "it is a folder");
        if (!S_ISREG(info.st_mode)) return refuseSave(world, path, "it is not a regular file");
        if (::access(path.c_str(), W_OK) != 0) return refuseSave(world, path, "the file is read-only");
        // Saving through a link replaces the file it points to, not the link.
        if (S_ISLNK(link.st_mode)) {
            std::error_code ec;
            fs::path resolved = fs::canonical(target, ec);
            if (ec) return refuseSave(world, path, "the link cannot be followed (" + ec.message() + ")");
            target = resolved;
        }
        mode = info.st_mode & 07777;
    }

    const std::vector<uint8_t> bytes = worldBytes(world);

    std::string temporary;
    int fd = -1;
    int openError = 0;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        temporary = temporaryName(target.string(), attempt);
        // Exclusive, and never wider than the target: a private world has no readable copy.
        fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, present ? mode & 0600 : mode);
        openError = errno;
        if (fd < 0 && openError != EEXIST) break;
    }
    if (fd < 0)
        return refuseSave(world, path,
                          "the temporary file " + inQuotes(temporary) + " cannot be created (" +
                              std::strerror(openError) + ")");

    errno = 0;
    bool written = writeAll(fd, bytes);
    if (written && present) written = ::fchmod(fd, mode) == 0;
    written = written && ::fsync(fd) == 0;
    int writeError = errno;
    written = ::close(fd) == 0 && written;
    if (!written) {
        if (writeError == 0) writeError = errno ? errno : EIO;
        ::unlink(temporary.c_str());
        return refuseSave(world, path, std::string("writing failed (") + std::strerror(writeError) + ")");
    }
    if (::rename(temporary.c_str(), target.c_str()) != 0) {
        const int renameError = errno;
        ::unlink(temporary.c_str());
        return refuseSave(world, path,
                          std::string("the file cannot be replaced (") + std::strerror(renameError) + ")");
    }
    syncFolderOf(target);
    return true;
}

} // namespace waygrid
