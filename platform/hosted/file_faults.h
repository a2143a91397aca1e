//===-- file_faults.h - watching and failing file requests on the host ----===//
//
// Tests see every request that reaches platform/files.h and may make any of
// them fail or fall short, as a full disk or a bad sector would.
//===----------------------------------------------------------------------===//
#ifndef PLATFORM_HOSTED_FILE_FAULTS_H
#define PLATFORM_HOSTED_FILE_FAULTS_H

#include <stddef.h>

namespace platform::hosted {

enum class FileOperation { open, create, read, write, seek, close, remove };

/// Called before each request with its operation and `*size`: the bytes asked
/// for by a read or a write, the offset of a seek, 0 for the others. Returning
/// false makes the request fail (a read or write then moves nothing; a failed
/// close still releases the handle). A read or write may instead be cut short
/// by lowering `*size`: only that many bytes then move.
using FileRequestHook = bool (*)(FileOperation operation, size_t* size);

/// Installs `hook` for the requests that follow; nullptr removes it.
void set_file_request_hook(FileRequestHook hook);

}  // namespace platform::hosted

#endif
