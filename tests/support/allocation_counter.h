//===-- allocation_counter.h - counts the process's heap allocations ------===//
//
// Linking allocation_counter.cc into a test program replaces the global
// operator new and delete and, outside the address sanitizer, malloc: every
// allocation in the process is then counted. The replacement is global, so
// only a program of its own may link it.
//===----------------------------------------------------------------------===//
#ifndef TESTS_SUPPORT_ALLOCATION_COUNTER_H
#define TESTS_SUPPORT_ALLOCATION_COUNTER_H

namespace test_support {

/// Allocations made so far by operator new and, unless the address sanitizer
/// owns malloc, by malloc itself.
long allocations_so_far();

/// Whether a plain malloc is counted too (not under the address sanitizer).
constexpr bool MALLOC_IS_COUNTED =
#if defined(__SANITIZE_ADDRESS__)
    false;
#else
    true;
#endif

}  // namespace test_support

#endif
