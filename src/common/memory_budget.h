#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace waygrid {

// The memory a single command (Open, OpenGroup, BuildWayPoints, ReConnectWayPoints, a
// file check) may take for what it builds. Its need is worked out from counts before
// anything is allocated, and a command over the budget is refused instead of being left to
// run the machine out of memory. One setting for the process, like a resource limit.

// Half of the physical memory, and no more than half of the address-space limit when one
// is set; 1 GiB when the system does not say.
uint64_t defaultMemoryBudget();
uint64_t memoryBudget();
void setMemoryBudget(uint64_t bytes);

// "1073741824", "512M", "8G", "64K" (binary units, either case; "MiB" and "GiB" too).
// False for anything else, zero, or a size beyond 2^62.
bool parseByteSize(std::string_view text, uint64_t& bytes);
// A size as people read it: "512 B", "3.5 KiB", "2.0 GiB".
std::string byteSizeText(uint64_t bytes);

} // namespace waygrid
