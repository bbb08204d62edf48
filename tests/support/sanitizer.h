#pragma once

// Whether this test program runs under AddressSanitizer, which keeps freed memory in
// quarantine and shadows every byte: memory figures of such a run say nothing.

namespace waygrid::test {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kAddressSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kAddressSanitized = true;
#else
constexpr bool kAddressSanitized = false;
#endif
#else
constexpr bool kAddressSanitized = false;
#endif

} // namespace waygrid::test
