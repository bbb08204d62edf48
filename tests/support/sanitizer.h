#pragma once

#include "common/address_sanitizer.h"

// Whether this test program runs under AddressSanitizer, which keeps freed memory in
// quarantine and shadows every byte: memory figures of such a run say nothing.

namespace waygrid::test {

#if defined(WAYGRID_ADDRESS_SANITIZED)
constexpr bool kAddressSanitized = true;
#else
constexpr bool kAddressSanitized = false;
#endif

} // namespace waygrid::test
