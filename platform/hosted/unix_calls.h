//===-- unix_calls.h - the file layer's calls that not every Unix has -----===//
//
// The Linux file layer stands on POSIX.1-2008 apart from the listing of a
// directory. It has a Linux version (unix_calls_linux.cc), getdents64 into
// a buffer on the stack, as opendir would set up the heap for its own, and
// a POSIX.1-2008 one (unix_calls_posix.cc), fdopendir and readdir, for
// macOS, the BSDs and C libraries without getdents64; the build picks one
// (DOSTOOLS_UNIX_CALLS).
//===----------------------------------------------------------------------===//
#ifndef PLATFORM_HOSTED_UNIX_CALLS_H
#define PLATFORM_HOSTED_UNIX_CALLS_H

namespace platform::hosted {

/// Calls `visit(context, name)` with the name of each entry of the directory
/// open as `directory`, "." and ".." included, in the directory's order, and
/// closes `directory`.
void for_each_entry(int directory, void (*visit)(void* context, const char* name), void* context);

}  // namespace platform::hosted

#endif
