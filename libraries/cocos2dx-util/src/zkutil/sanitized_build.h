#pragma once

// ZKUTIL_ASAN or ZKUTIL_TSAN is 1 in a build under AddressSanitizer or ThreadSanitizer; gcc and
// clang tell them apart differently (__SANITIZE_ADDRESS__ against __has_feature).
#if defined(__SANITIZE_ADDRESS__)
#define ZKUTIL_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ZKUTIL_ASAN 1
#endif
#endif

#if defined(__SANITIZE_THREAD__)
#define ZKUTIL_TSAN 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define ZKUTIL_TSAN 1
#endif
#endif
