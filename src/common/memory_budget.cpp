/*
 * Holds one process-wide byte limit and converts byte sizes from and to text. The limit starts as
 * defaultMemoryBudget and stays until setMemoryBudget replaces it. Nothing here enforces it;
 * callers compare their own needs with memoryBudget.
 */
#include "common/memory_budget.h"

#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>

namespace waygrid {

namespace {

// The default is worked out on the first call from either accessor, and that initialisation is
// thread-safe.
std::atomic<uint64_t>& budgetSetting() {
    static std::atomic<uint64_t> budget{defaultMemoryBudget()};
    return budget;
}

} // namespace

uint64_t defaultMemoryBudget() {
    const long pages = ::sysconf(_SC_PHYS_PAGES);
    const long pageSize = ::sysconf(_SC_PAGESIZE);
    uint64_t budget =
        pages > 0 && pageSize > 0 ? uint64_t(pages) * uint64_t(pageSize) / 2 : uint64_t{1} << 30;
    // The soft limit is halved before comparing, so a 4 GiB limit on a 16 GiB machine lowers the
    // budget from 8 GiB to 2 GiB.
    rlimit limit{};
    if (::getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY && limit.rlim_cur / 2 < budget)
        budget = limit.rlim_cur / 2;
    return budget;
}

uint64_t memoryBudget() { return budgetSetting().load(std::memory_order_relaxed); }

void setMemoryBudget(uint64_t bytes) { budgetSetting().store(bytes, std::memory_order_relaxed); }

bool parseByteSize(std::string_view text, uint64_t& bytes) {
    size_t digits = 0;
    uint64_t value = 0;
    while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9') {
        // Checked before multiplying, so value * 10 + 9 stays within 64 bits.
        if (value > (uint64_t{1} << 62) / 10) return false;
        value = value * 10 + static_cast<uint64_t>(text[digits] - '0');
        ++digits;
    }
    if (digits == 0) return false;
    std::string unit;
    for (char ch : text.substr(digits))
        unit += static_cast<char>(ch >= 'a' && ch <= 'z' ? ch - 'a' + 'A' : ch);
    int shift = -1;
    if (unit.empty() || unit == "B")
        shift = 0;
    else if (unit == "K" || unit == "KIB")
        shift = 10;
    else if (unit == "M" || unit == "MIB")
        shift = 20;
    else if (unit == "G" || unit == "GIB")
        shift = 30;
    else if (unit == "T" || unit == "TIB")
        shift = 40;
    // Comparing with the limit shifted down keeps the later shift from overflowing. "8G" passes as
    // 8 <= 2^32 and gives 8589934592; on failure bytes is left untouched.
    if (shift < 0 || value == 0 || value > (uint64_t{1} << 62) >> shift) return false;
    bytes = value << shift;
    return true;
}

std::string byteSizeText(uint64_t bytes) {
    static const char* const kUnits[] = {"KiB", "MiB", "GiB", "TiB", "PiB", "EiB"};
    if (bytes < 1024) return std::to_string(bytes) + " B";
    double value = static_cast<double>(bytes) / 1024.0;
    int unit = 0;
    // Stops at the last unit, index 5; 3584 bytes leave the loop at once as "3.5 KiB".
    while (value >= 1024.0 && unit < 5) {
        value /= 1024.0;
        ++unit;
    }
    char text[32];
    std::snprintf(text, sizeof text, "%.1f %s", value, kUnits[unit]);
    return text;
}

} // namespace waygrid
