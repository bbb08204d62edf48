#pragma once

#include <cstddef>
#include <memory>
#include <vector>

namespace waygrid::test {

// A heap cut up as by hours of editing: `blocks` blocks of 24 to 423 bytes made one after the
// other, then every other one freed. The blocks returned hold the holes between them open.
inline std::vector<std::unique_ptr<char[]>> cutUpHeap(size_t blocks) {
    std::vector<std::unique_ptr<char[]>> all, kept;
    for (size_t i = 0; i < blocks; ++i)
        all.emplace_back(new char[24 + (i * 7919) % 400]);
    for (size_t i = 0; i < all.size(); i += 2)
        kept.push_back(std::move(all[i]));
    return kept;
}

} // namespace waygrid::test
