#pragma once

// WAYGRID_ADDRESS_SANITIZED is defined when the program is built with AddressSanitizer, whose
// allocator watches every block and whose shadow memory some code must tell of its own.
#if defined(__SANITIZE_ADDRESS__)
#define WAYGRID_ADDRESS_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define WAYGRID_ADDRESS_SANITIZED 1
#endif
#endif
