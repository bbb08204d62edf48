/*
 * Makes world files in memory that are costly or malformed, each paired with a text saying what is
 * odd about it. One group is written field by field and asks for huge grids or heavy layout from
 * few bytes. The full list starts with that group, then adds sound worlds with one word
 * overwritten, cut short or with bits flipped. Nothing is random between runs, so a file's text
 * identifies the same case each time.
 */
#include "support/hostile_files.h"

#include <bit>
#include <limits>
#include <random>

#include "files/world_file.h"
#include "model/world.h"
#include "support/world_files.h"

namespace waygrid::files {

namespace {

// Stores v with its low byte first, so 0x20002000 becomes 00 20 00 20. The caller must leave four
// bytes from `at` on; there is no bounds check.
void putU32(std::vector<uint8_t>& bytes, size_t at, uint32_t v) {
    for (int k = 0; k < 4; ++k)
        bytes[at + static_cast<size_t>(k)] = static_cast<uint8_t>(v >> (8 * k));
}

std::vector<uint8_t> fullWorldBytes() {
    World world;
    buildFullWorld(world);
    return worldBytes(world);
}

} // namespace

std::vector<HostileFile> hugeNeedWorldFiles() {
    std::vector<HostileFile> files;
    for (int grids : {1, 3, 12}) {
        Bytes b;
        b.i32(1).i32(grids);
        // Each grid is 8192 × 8192 = 67,108,864 cells, yet adds only a name, a header and two zero
        // counts to the file.
        for (int k = 0; k < grids; ++k)
            b.name("").header({}, 8192, 8192, 1.0f).i32(0).i32(0);
        files.push_back({std::to_string(grids) + " grids of 8192 x 8192", b.data});
    }
    for (int n : {1000, 10000, 20000}) {
        Bytes b;
        b.i32(1).i32(1).name("").header({}, 256, 256, 1.0f).i32(0).i32(n);
        // Rows of 250 points, 1 apart in x and 0.5 in z: k = 251 lands at (−126, −126.5). Even
        // 20,000 points make just 80 rows, ending at z = −87.5, inside the grid's ±128.
        for (int k = 0; k < n; ++k)
            b.f32(-127.0f + static_cast<float>(k % 250)).f32(-127.0f + static_cast<float>(k / 250) * 0.5f);
        files.push_back({std::to_string(n) + " waypoints in sight of each other", b.data});
    }
    {
        // 5,000 thin walls across a grid of a million cells: millions of cell references.
        Bytes b;
        b.i32(1).i32(1).name("").header({}, 1000, 1000, 1.0f).i32(5000);
        for (int k = 0; k < 5000; ++k) {
            // The last wall, k = 4999, starts near z = 450.8, so all of them stay within the
            // grid's ±500.
            const float z = -499.0f + static_cast<float>(k) * 0.19f;
            b.plainBrush({{-499.0f, z}, {499.0f, z + 0.05f}, {-499.0f, z + 0.1f}}, 0);
        }
        b.i32(0);
        files.push_back({"5000 walls across a million cells", b.data});
    }
    {
        // A grid of 1,500 x 1,000 cells that fits a budget of 64 MiB, just.
        Bytes b;
        b.i32(1).i32(1).name("").header({}, 1500, 1000, 1.0f).i32(1);
        b.plainBrush({{-700.0f, -400.0f}, {700.0f, -400.0f}, {700.0f, 400.0f}, {-700.0f, 400.0f}}, 0).i32(0);
        files.push_back({"a grid of 1.5 million cells", b.data});
    }
    {
        // One wall zigzagging over an 8192 x 4096 grid: few bytes, a 1 GiB grid.
        Bytes b;
        b.i32(1).i32(1).name("").header({}, 8192, 4096, 1.0f).i32(1);
        std::vector<Vec2> zigzag;
        // x runs from −4000 to 3875 and z swings between ±2000, inside the grid's ±4096 by ±2048.
        for (int k = 0; k < 64; ++k)
            zigzag.push_back({-4000.0f + static_cast<float>(k) * 125.0f, (k % 2 ? 2000.0f : -2000.0f)});
        b.plainBrush(zigzag, 0).i32(0);
        files.push_back({"a zigzag over a 1 GiB grid", b.data});
    }
    return files;
}

std::vector<HostileFile> hostileWorldFiles() {
    std::vector<HostileFile> files = hugeNeedWorldFiles();
    const float inf = std::numeric_limits<float>::infinity();
    // The same bits are meant to hit floats, counts and paired 16-bit sizes alike: 0x80000000 is
    // −0.0 as a float and the lowest value as an int, 0xFFFFFFFF a NaN or −1.
    const uint32_t values[] = {
        std::bit_cast<uint32_t>(std::numeric_limits<float>::quiet_NaN()),
        std::bit_cast<uint32_t>(inf),
        std::bit_cast<uint32_t>(-inf),
        std::bit_cast<uint32_t>(3.0e38f),
        std::bit_cast<uint32_t>(1.0e-45f),
        0x7FFFFFFFu,
        0x80000000u,
        0xFFFFFFFFu,
        0u,
        0x20002000u, // width and height 8192
        0x7FFF7FFFu, // the widest grid
    };
    const std::pair<const char*, std::vector<uint8_t>> examples[] = {
        {"start-up", startUpFileBytes()},
        {"two linked", twoLinkedContainersBytes()},
        {"full", fullWorldBytes()},
    };
    // Every whole four-byte word gets each value in turn, in a fresh copy, so a file differs from
    // its example in one word at most.
    for (const auto& [name, bytes] : examples)
        for (size_t at = 0; at + 4 <= bytes.size(); at += 4)
            for (uint32_t v : values) {
                std::vector<uint8_t> changed = bytes;
                putU32(changed, at, v);
                files.push_back(
                    {std::string(name) + ": " + std::to_string(v) + " at byte " + std::to_string(at),
                     std::move(changed)});
            }
    const std::vector<uint8_t> full = fullWorldBytes();
    // Starts with an empty file and stops one byte short of the whole, so the intact world is
    // never listed.
    for (size_t length = 0; length < full.size(); ++length)
        files.push_back({"full cut at " + std::to_string(length), {full.begin(), full.begin() + length}});
    // The fixed seed, with a generator whose output the standard defines, repeats the same flips
    // on every run.
    std::mt19937 random(16);
    for (int k = 0; k < 3000; ++k) {
        std::vector<uint8_t> flipped = full;
        // One to three flips, by k: k = 5 gives 1 + 2 = 3.
        for (int flips = 1 + k % 3; flips > 0; --flips) {
            const size_t bit = random() % (flipped.size() * 8);
            // Bit 13, for example, is byte 1 with mask 0x20.
            flipped[bit / 8] ^= static_cast<uint8_t>(1u << (bit % 8));
        }
        files.push_back({"full with bit flips " + std::to_string(k), std::move(flipped)});
    }
    {
        Bytes b;
        b.i32(1).i32(1).name("").header({}, 8, 8, 1.0f).i32(1).plainBrush({}, 0x13).i32(0);
        files.push_back({"a plain brush without points", b.data});
    }
    return files;
}

} // namespace waygrid::files
