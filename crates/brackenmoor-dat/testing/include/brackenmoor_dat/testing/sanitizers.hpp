// Whether the program was built with a sanitizer whose runtime cannot work
// under the limits some tests set: AddressSanitizer and ThreadSanitizer map
// their shadow memory at start, and need far more address space than a limit
// on it leaves; ThreadSanitizer cannot lay it out under a large stack limit.
#pragma once

// g++ names its sanitizers with macros of its own; clang++ answers __has_feature.
#if defined(__has_feature)
#define BRACKENMOOR_DAT_TESTING_HAS_FEATURE(feature) __has_feature(feature)
#else
#define BRACKENMOOR_DAT_TESTING_HAS_FEATURE(feature) 0
#endif

namespace brackenmoor_dat::testing {

#if defined(__SANITIZE_ADDRESS__) || BRACKENMOOR_DAT_TESTING_HAS_FEATURE(address_sanitizer)
inline constexpr bool UNDER_ADDRESS_SANITIZER = true;
#else
inline constexpr bool UNDER_ADDRESS_SANITIZER = false;
#endif

#if defined(__SANITIZE_THREAD__) || BRACKENMOOR_DAT_TESTING_HAS_FEATURE(thread_sanitizer)
inline constexpr bool UNDER_THREAD_SANITIZER = true;
#else
inline constexpr bool UNDER_THREAD_SANITIZER = false;
#endif

}  // namespace brackenmoor_dat::testing
