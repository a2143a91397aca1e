//===-- files.cc - binary files by DOS name on Linux ----------------------===//
//
// DOS finds a file whatever the case of its name; Linux does not. A name is
// therefore resolved component by component: the exact spelling when it
// exists, else the entry of that directory that matches it ignoring ASCII
// case, else the spelling as given (which is what a new file is called).
//===----------------------------------------------------------------------===//
#include "platform/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/hosted/file_faults.h"
#include "platform/text.h"

namespace platform {
namespace {

hosted::FileRequestHook request_hook = nullptr;

// Asks the test hook, if any, whether the request may go ahead.
bool allowed(hosted::FileOperation operation, size_t* size) {
  return request_hook == nullptr || request_hook(operation, size);
}

bool allowed(hosted::FileOperation operation) {
  size_t none = 0;
  return allowed(operation, &none);
}

bool equal_ignoring_case(const std::string& a, const char* b) {
  size_t i = 0;
  for (; i < a.size() && b[i] != '\0'; ++i)
    if (to_lower(a[i]) != to_lower(b[i])) return false;
  return i == a.size() && b[i] == '\0';
}

bool exists(const std::string& path) {
  struct stat status;
  return ::lstat(path.c_str(), &status) == 0;
}

// The entry of `directory` that matches `component` ignoring case; the least
// in byte order when several do, so that the choice never depends on the
// order of the directory.
bool find_ignoring_case(const std::string& directory, const std::string& component,
                        std::string* found) {
  DIR* dir = ::opendir(directory.empty() ? "." : directory.c_str());
  if (dir == nullptr) return false;
  bool any = false;
  while (const dirent* entry = ::readdir(dir)) {
    if (!equal_ignoring_case(component, entry->d_name)) continue;
    if (!any || *found > entry->d_name) *found = entry->d_name;
    any = true;
  }
  ::closedir(dir);
  return any;
}

// The Linux path that the DOS name stands for.
std::string resolve(const char* name) {
  std::string path(name);
  for (char& c : path)
    if (c == '\\') c = '/';
  if (exists(path)) return path;

  std::string resolved = path.size() > 0 && path[0] == '/' ? "/" : "";
  size_t start = resolved.size();
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    std::string component = path.substr(start, end - start);
    if (!component.empty()) {
      std::string match;
      if (!exists(resolved + component) && find_ignoring_case(resolved, component, &match))
        component = match;
      resolved += component;
    }
    if (end < path.size()) resolved += '/';
    start = end + 1;
  }
  return resolved;
}

}  // namespace

void hosted::set_file_request_hook(FileRequestHook hook) { request_hook = hook; }

FileHandle open_for_reading(const char* name) {
  if (!allowed(hosted::FileOperation::open)) return NO_FILE;
  int fd = ::open(resolve(name).c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return NO_FILE;
  // DOS opens no directory as a file; Linux would, and fail at the read.
  struct stat status;
  if (::fstat(fd, &status) != 0 || S_ISDIR(status.st_mode)) {
    ::close(fd);
    return NO_FILE;
  }
  return fd;
}

FileHandle create_for_writing(const char* name) {
  if (!allowed(hosted::FileOperation::create)) return NO_FILE;
  int fd = ::open(resolve(name).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  return fd < 0 ? NO_FILE : fd;
}

size_t read_file(FileHandle file, void* buffer, size_t count) {
  if (!allowed(hosted::FileOperation::read, &count)) return 0;
  auto* bytes = static_cast<char*>(buffer);
  size_t done = 0;
  while (done < count) {
    ssize_t got = ::read(file, bytes + done, count - done);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    done += static_cast<size_t>(got);
  }
  return done;
}

size_t write_file(FileHandle file, const void* buffer, size_t count) {
  if (!allowed(hosted::FileOperation::write, &count)) return 0;
  const auto* bytes = static_cast<const char*>(buffer);
  size_t done = 0;
  while (done < count) {
    ssize_t put = ::write(file, bytes + done, count - done);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) break;
    done += static_cast<size_t>(put);
  }
  return done;
}

bool seek_file(FileHandle file, uint32_t offset) {
  size_t position = offset;
  if (!allowed(hosted::FileOperation::seek, &position)) return false;
  return ::lseek(file, static_cast<off_t>(offset), SEEK_SET) != static_cast<off_t>(-1);
}

bool close_file(FileHandle file) {
  bool fault = !allowed(hosted::FileOperation::close);
  // Linux releases the descriptor even when close reports an error.
  bool closed = ::close(file) == 0;
  return closed && !fault;
}

bool delete_file(const char* name) {
  if (!allowed(hosted::FileOperation::remove)) return false;
  return ::unlink(resolve(name).c_str()) == 0;
}

bool is_regular_file(FileHandle file) {
  struct stat status;
  return ::fstat(file, &status) == 0 && S_ISREG(status.st_mode);
}

bool is_same_file(FileHandle file, const char*, const char* other_name) {
  // Device and inode settle it: hard links, symbolic links and case variants
  // all lead to the same inode.
  struct stat open_file;
  struct stat other;
  if (::fstat(file, &open_file) != 0) return false;
  if (::stat(resolve(other_name).c_str(), &other) != 0) return false;
  return open_file.st_dev == other.st_dev && open_file.st_ino == other.st_ino;
}

}  // namespace platform
