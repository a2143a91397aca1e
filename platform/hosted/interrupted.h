//===-- interrupted.h - system calls that a signal interrupts --------------===//
#ifndef PLATFORM_HOSTED_INTERRUPTED_H
#define PLATFORM_HOSTED_INTERRUPTED_H

#include <errno.h>

namespace platform::hosted {

/// Makes the system call in `call` (a callable that returns its result)
/// again for as long as it fails with EINTR: a signal came before anything
/// moved. Returns its first other result, with errno as that call left it.
template <typename Call>
auto retry_interrupted(Call call) {
  for (;;) {
    auto result = call();
    if (result >= 0 || errno != EINTR) return result;
  }
}

}  // namespace platform::hosted

#endif
