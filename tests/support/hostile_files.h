#pragma once

// The hostile world files of the reliability tests, made in code: every 4-byte field of
// the example worlds set to NaN, infinities, huge and edge values; the full world cut at
// every offset; seeded bit flips; and small files that ask for huge resources (grids of
// 2 GiB, graphs of tens of thousands of waypoints, brushes over millions of cells).

#include <cstdint>
#include <string>
#include <vector>

namespace waygrid::files {

struct HostileFile {
    std::string name;
    std::vector<uint8_t> bytes;
};

std::vector<HostileFile> hostileWorldFiles();
// Only the files that ask for huge resources.
std::vector<HostileFile> hugeNeedWorldFiles();

} // namespace waygrid::files
