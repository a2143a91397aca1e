//===-- unix_calls.h - the file layer's calls that not every Unix has -----===//
//
// The Linux file layer stands on POSIX.1-2008 apart from these. Each has a
// Linux version (unix_calls_linux.cc) that takes the faster or safer call
// Linux offers, and a POSIX.1-2008 one (unix_calls_posix.cc) for macOS, the
// BSDs and C libraries without the Linux calls; the build picks one
// (DOSTOOLS_UNIX_CALLS). Both keep the heap out where they can.
//===----------------------------------------------------------------------===//
#ifndef PLATFORM_HOSTED_UNIX_CALLS_H
#define PLATFORM_HOSTED_UNIX_CALLS_H

namespace platform::hosted {

/// Calls `visit(context, name)` with the name of each entry of the directory
/// open as `directory`, "." and ".." included, in the directory's order, and
/// closes `directory`.
void for_each_entry(int directory, void (*visit)(void* context, const char* name), void* context);

/// Makes a new file from `pattern`, a path ending in six X that become a name
/// nobody uses, open for reading and writing, closed on exec; its descriptor,
/// or -1.
[[nodiscard]] int make_unique_file(char* pattern);

}  // namespace platform::hosted

#endif
