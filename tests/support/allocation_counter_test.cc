//===-- allocation_counter_test.cc - the counter counts -------------------===//
//
// Linked into every program that links the counter: a count of zero proves
// nothing unless the counter sees allocations in that very program.
//===----------------------------------------------------------------------===//
#include "tests/support/allocation_counter.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace test_support {
namespace {

TEST(AllocationCounter, SeesOperatorNew) {
  long before = allocations_so_far();
  int* volatile p = new int(5);  // volatile: the pair may not be elided
  EXPECT_GT(allocations_so_far(), before);
  delete p;
}

TEST(AllocationCounter, SeesMalloc) {
  if (!MALLOC_IS_COUNTED) GTEST_SKIP() << "the address sanitizer owns malloc";
  long before = allocations_so_far();
  void* volatile q = std::malloc(16);
  EXPECT_GT(allocations_so_far(), before);
  std::free(q);
}

}  // namespace
}  // namespace test_support
