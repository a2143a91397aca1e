//===-- fake_files.cc - platform/files.h for test programs ----------------===//
#include <algorithm>

#include "platform/files.h"
#include "platform/hosted/files.h"
#include "platform/text.h"
#include "tests/support/fake_platform.h"

namespace fake_platform {
namespace {

// Set by the constructors and cleared by the destructors below; while one is null, requests pass
// through unchecked or go to the Linux file layer. A newer object takes over the pointer, and
// destroying either one clears it.
FileRequestLog* active_log = nullptr;
MemoryFiles* active_files = nullptr;

// Handles of the memory files start where DOS's start after the five
// standard ones; none of them is NO_FILE.
constexpr platform::FileHandle FIRST_HANDLE = 5;

// Returns false when a fault refuses the request; for a read or write, the log may lower *size to
// the bytes it lets through.
bool admit(FileOperation operation, size_t* size) {
  // A reason comes only from the Linux file layer, and only for the request
  // it serves now: a request failed here, or served from memory, has none.
  platform::hosted::forget_failure_reason();
  return active_log == nullptr || active_log->admit(operation, size);
}

// Requests that move no bytes are recorded with size 0.
bool admit(FileOperation operation) {
  size_t none = 0;
  return admit(operation, &none);
}

}  // namespace

// Prints an operation by name in gtest messages; a value outside the enum prints as its number.
void PrintTo(FileOperation operation, std::ostream* out) {
  switch (operation) {
    case FileOperation::open:
      *out << "open";
      return;
    case FileOperation::create:
      *out << "create";
      return;
    case FileOperation::read:
      *out << "read";
      return;
    case FileOperation::write:
      *out << "write";
      return;
    case FileOperation::seek:
      *out << "seek";
      return;
    case FileOperation::close:
      *out << "close";
      return;
    case FileOperation::remove:
      *out << "remove";
      return;
  }
  *out << "request " << static_cast<int>(operation);
}

// ---- FileRequestLog ------------------------------------------------------

FileRequestLog::FileRequestLog() { active_log = this; }

FileRequestLog::~FileRequestLog() { active_log = nullptr; }

// nth counts from 1 per operation, because admit increments the count before comparing. An accept
// above 0 cuts a read or write to that many bytes; on any other operation it is ignored and the
// request fails.
void FileRequestLog::fault(FileOperation operation, size_t nth, size_t accept) {
  faults_.push_back({operation, nth, accept});
}

std::vector<size_t> FileRequestLog::sizes(FileOperation operation) const {
  std::vector<size_t> found;
  for (const FileRequest& request : requests)
    if (request.operation == operation) found.push_back(request.size);
  return found;
}

std::vector<FileOperation> FileRequestLog::operations() const {
  std::vector<FileOperation> found;
  for (const FileRequest& request : requests) found.push_back(request.operation);
  return found;
}

// The size is recorded before any cut, and only the first matching fault applies. For example,
// after fault(write, 2, 3), a first write of 10 bytes passes whole, and a second write of 10 is
// admitted as 3.
bool FileRequestLog::admit(FileOperation operation, size_t* size) {
  requests.push_back({operation, *size});
  size_t seen = ++seen_[operation];
  for (const Fault& fault : faults_) {
    if (fault.operation != operation || fault.nth != seen) continue;
    bool moves_bytes = operation == FileOperation::read || operation == FileOperation::write;
    if (moves_bytes && fault.accept > 0) {
      *size = std::min(*size, fault.accept);
      return true;
    }
    return false;
  }
  return true;
}

// ---- MemoryFiles ---------------------------------------------------------

MemoryFiles::MemoryFiles() { active_files = this; }

MemoryFiles::~MemoryFiles() { active_files = nullptr; }

// Lower-casing every character makes names match regardless of case, so "PROG.COM" and "prog.com"
// share one entry.
std::string MemoryFiles::key_of(const std::string& name) {
  std::string key = name;
  for (char& c : key) c = platform::to_lower(c);
  return key;
}

// Adding under a name that already exists replaces the kind and the bytes but keeps the spelling
// stored first.
void MemoryFiles::add(const std::string& name, Kind kind, std::vector<uint8_t> bytes) {
  std::string key = key_of(name);
  auto found = entries_.find(key);
  std::string shown = found == entries_.end() ? name : found->second.name;
  entries_[key] = Entry{shown, kind, std::move(bytes)};
}

void MemoryFiles::add_file(const std::string& name, std::vector<uint8_t> bytes) {
  add(name, Kind::file, std::move(bytes));
}

void MemoryFiles::add_directory(const std::string& name) { add(name, Kind::directory, {}); }

void MemoryFiles::add_device(const std::string& name) { add(name, Kind::device, {}); }

// Gives nullptr for a missing name, a directory or a device.
const std::vector<uint8_t>* MemoryFiles::file(const std::string& name) const {
  auto found = entries_.find(key_of(name));
  if (found == entries_.end() || found->second.kind != Kind::file) return nullptr;
  return &found->second.bytes;
}

// Sorted by the shown spelling, not by the lower-cased key.
std::vector<std::string> MemoryFiles::names() const {
  std::vector<std::string> all;
  for (const auto& [key, entry] : entries_) all.push_back(entry.name);
  std::sort(all.begin(), all.end());
  return all;
}

size_t MemoryFiles::open_count() const {
  return static_cast<size_t>(std::count_if(open_files_.begin(), open_files_.end(),
                                           [](const OpenFile& f) { return f.in_use; }));
}

// Handles map to slots from FIRST_HANDLE onward: handle 5 is slot 0. A handle below 5, past the
// vector or on a freed slot gives nullptr.
MemoryFiles::OpenFile* MemoryFiles::find_open(platform::FileHandle file) {
  if (file < FIRST_HANDLE) return nullptr;
  size_t slot = static_cast<size_t>(file - FIRST_HANDLE);
  if (slot >= open_files_.size() || !open_files_[slot].in_use) return nullptr;
  return &open_files_[slot];
}

const MemoryFiles::OpenFile* MemoryFiles::find_open(platform::FileHandle file) const {
  return const_cast<MemoryFiles*>(this)->find_open(file);
}

bool MemoryFiles::is_device(const OpenFile& file) const {
  auto found = entries_.find(file.key);
  return found != entries_.end() && found->second.kind == Kind::device;
}

// Takes the lowest free slot before growing the vector. For example, with slots 0 and 2 in use,
// the new file gets slot 1, which is handle 6.
platform::FileHandle MemoryFiles::open_slot(OpenFile file) {
  file.in_use = true;
  auto free_slot = std::find_if(open_files_.begin(), open_files_.end(),
                                [](const OpenFile& f) { return !f.in_use; });
  if (free_slot == open_files_.end()) free_slot = open_files_.insert(free_slot, OpenFile{});
  *free_slot = std::move(file);
  return FIRST_HANDLE + static_cast<platform::FileHandle>(free_slot - open_files_.begin());
}

// Files and devices open for reading; a directory or a missing name gives NO_FILE.
platform::FileHandle MemoryFiles::open(const std::string& name) {
  auto found = entries_.find(key_of(name));
  if (found == entries_.end() || found->second.kind == Kind::directory) return platform::NO_FILE;
  OpenFile file;
  file.key = found->first;
  file.name = name;
  return open_slot(std::move(file));
}

platform::FileHandle MemoryFiles::create_output(const std::string& name) {
  // The empty name is no file, as on DOS.
  if (name.empty()) return platform::NO_FILE;
  std::string key = key_of(name);
  auto found = entries_.find(key);
  if (found != entries_.end() && found->second.kind == Kind::directory) return platform::NO_FILE;
  OpenFile file;
  file.key = key;
  file.name = name;
  file.output = true;
  // When full_ is set, writing to an existing file goes straight into its stored bytes, and a name
  // with no entry cannot be created; devices are unaffected.
  if (full_ && (found == entries_.end() || found->second.kind == Kind::file)) {
    if (found == entries_.end()) return platform::NO_FILE;
    file.in_place = true;
  }
  return open_slot(std::move(file));
}

// An in-place file is cut to the current position, so a seek back before the commit shortens it.
// Pending bytes become the file under the name given at create, or keep the old spelling if it
// exists. Bytes sent to a device are dropped. A read handle gives false.
bool MemoryFiles::commit_output(platform::FileHandle output) {
  OpenFile* file = find_open(output);
  if (file == nullptr || !file->output) return false;
  if (file->in_place)
    entries_.at(file->key).bytes.resize(file->position);
  else if (!is_device(*file))
    add(file->name, Kind::file, std::move(file->pending));
  *file = OpenFile{};
  return true;
}

void MemoryFiles::discard_output(platform::FileHandle output) {
  OpenFile* file = find_open(output);
  if (file == nullptr || !file->output) return;
  // Once an in-place write has changed the stored bytes, the old contents are gone, so discarding
  // erases the entry.
  if (file->overwritten) entries_.erase(file->key);
  *file = OpenFile{};
}

// Only handles opened for reading give bytes; at or past the end the result is 0.
size_t MemoryFiles::read(platform::FileHandle file, void* buffer, size_t count) {
  OpenFile* open_file = find_open(file);
  if (open_file == nullptr || open_file->output) return 0;
  const std::vector<uint8_t>& bytes = entries_.at(open_file->key).bytes;
  if (open_file->position >= bytes.size()) return 0;
  size_t moved = std::min(count, bytes.size() - open_file->position);
  std::copy_n(bytes.begin() + open_file->position, moved, static_cast<uint8_t*>(buffer));
  open_file->position += static_cast<uint32_t>(moved);
  return moved;
}

size_t MemoryFiles::write(platform::FileHandle file, const void* buffer, size_t count) {
  OpenFile* open_file = find_open(file);
  // Files opened for reading take no bytes.
  if (open_file == nullptr || !open_file->output) return 0;
  // A device swallows the bytes and reports all of them written.
  if (is_device(*open_file)) return count;
  open_file->overwritten = open_file->in_place;
  std::vector<uint8_t>& bytes =
      open_file->in_place ? entries_.at(open_file->key).bytes : open_file->pending;
  // Past the end, the gap reads as zeros.
  size_t end = size_t{open_file->position} + count;
  if (bytes.size() < end) bytes.resize(end, 0);
  const auto* from = static_cast<const uint8_t*>(buffer);
  std::copy(from, from + count, bytes.begin() + open_file->position);
  open_file->position = static_cast<uint32_t>(end);
  return count;
}

// Any offset is accepted on any open handle, even one past the end; a later write fills the gap
// with zeros.
bool MemoryFiles::seek(platform::FileHandle file, uint32_t offset) {
  OpenFile* open_file = find_open(file);
  if (open_file == nullptr) return false;
  open_file->position = offset;
  return true;
}

// Frees the slot without committing, so an output's pending bytes are dropped and nothing is
// erased.
bool MemoryFiles::close(platform::FileHandle file) {
  OpenFile* open_file = find_open(file);
  if (open_file == nullptr) return false;
  *open_file = OpenFile{};
  return true;
}

bool MemoryFiles::is_regular(platform::FileHandle file) const {
  const OpenFile* open_file = find_open(file);
  return open_file != nullptr && !is_device(*open_file);
}

// Only other_name is compared with the open file's key; the entry must still exist.
bool MemoryFiles::is_same(platform::FileHandle file, const std::string& other_name) const {
  const OpenFile* open_file = find_open(file);
  return open_file != nullptr && open_file->key == key_of(other_name) &&
         entries_.count(open_file->key) != 0;
}

}  // namespace fake_platform

// ---- platform/files.h ----------------------------------------------------
// Each request is admitted by the log, if any, then served by the memory
// files, if any, else by the Linux file layer. Committing an output counts as
// its close; discarding one as its close, then the removal of what the run
// made for it.

namespace platform {

using fake_platform::active_files;
using fake_platform::admit;
using fake_platform::FileOperation;

FileHandle open_for_reading(const char* name) {
  if (!admit(FileOperation::open)) return NO_FILE;
  return active_files != nullptr ? active_files->open(name) : hosted::open_for_reading(name);
}

FileHandle create_output(const char* name) {
  if (!admit(FileOperation::create)) return NO_FILE;
  return active_files != nullptr ? active_files->create_output(name) : hosted::create_output(name);
}

// A refused close discards the output first, on whichever layer serves it, then reports failure.
bool commit_output(FileHandle output) {
  if (!admit(FileOperation::close)) {
    // A close that fails leaves nothing to put in place.
    if (active_files != nullptr) {
      active_files->discard_output(output);
    } else {
      hosted::discard_output(output);
    }
    return false;
  }
  return active_files != nullptr ? active_files->commit_output(output)
                                 : hosted::commit_output(output);
}

void discard_output(FileHandle output) {
  (void)admit(FileOperation::close);  // watched; a discarded output's close cannot fail
  // With memory files, both branches discard the same way; on the Linux layer, a refused remove
  // only closes the handle and leaves its file in place.
  if (!admit(FileOperation::remove)) {
    // What the run made for the output stays where it is.
    if (active_files != nullptr) {
      active_files->discard_output(output);
    } else {
      (void)hosted::close_file(output);
    }
    return;
  }
  if (active_files != nullptr) {
    active_files->discard_output(output);
  } else {
    hosted::discard_output(output);
  }
}

const char* replace_failure_reason() {
  // Memory files take their names as they are committed.
  return active_files != nullptr ? nullptr : hosted::replace_failure_reason();
}

void clean_up_on_interruption() {
  // Memory files leave nothing behind to clean up.
  if (active_files == nullptr) hosted::clean_up_on_interruption();
}

size_t read_file(FileHandle file, void* buffer, size_t count) {
  if (!admit(FileOperation::read, &count)) return 0;
  return active_files != nullptr ? active_files->read(file, buffer, count)
                                 : hosted::read_file(file, buffer, count);
}

size_t write_file(FileHandle file, const void* buffer, size_t count) {
  if (!admit(FileOperation::write, &count)) return 0;
  return active_files != nullptr ? active_files->write(file, buffer, count)
                                 : hosted::write_file(file, buffer, count);
}

bool seek_file(FileHandle file, uint32_t offset) {
  // Widened to size_t so the log records the offset as the request's size.
  size_t position = offset;
  if (!admit(FileOperation::seek, &position)) return false;
  return active_files != nullptr ? active_files->seek(file, offset)
                                 : hosted::seek_file(file, offset);
}

bool close_file(FileHandle file) {
  bool admitted = admit(FileOperation::close);
  // The handle goes whether or not the close is made to fail.
  bool closed = active_files != nullptr ? active_files->close(file) : hosted::close_file(file);
  return admitted && closed;
}

bool is_regular_file(FileHandle file) {
  // Neither this query nor is_same_file goes through admit: they are not logged, cannot be faulted
  // and leave the last failure reason as it was.
  return active_files != nullptr ? active_files->is_regular(file) : hosted::is_regular_file(file);
}

bool is_same_file(FileHandle file, const char* name, const char* other_name) {
  return active_files != nullptr ? active_files->is_same(file, other_name)
                                 : hosted::is_same_file(file, name, other_name);
}

// Reports go to the Linux file layer even while memory files serve the requests.
void report_file_failure(const char* format, const char* argument) {
  hosted::report_file_failure(format, argument);
}

}  // namespace platform
