//===-- platform_files.cc - platform/files.h in the programs users run ----===//
//
// Straight to the Linux file layer: no request is watched or changed on the
// way. Test programs link a fake platform in place of this file.
//===----------------------------------------------------------------------===//
#include "platform/files.h"
#include "platform/hosted/files.h"

namespace platform {

FileHandle open_for_reading(const char* name) { return hosted::open_for_reading(name); }

FileHandle create_output(const char* name) { return hosted::create_output(name); }

bool commit_output(FileHandle output) { return hosted::commit_output(output); }

void discard_output(FileHandle output) { hosted::discard_output(output); }

const char* replace_failure_reason() { return hosted::replace_failure_reason(); }

void clean_up_on_interruption() { hosted::clean_up_on_interruption(); }

size_t read_file(FileHandle file, void* buffer, size_t count) {
  return hosted::read_file(file, buffer, count);
}

size_t write_file(FileHandle file, const void* buffer, size_t count) {
  return hosted::write_file(file, buffer, count);
}

bool seek_file(FileHandle file, uint32_t offset) { return hosted::seek_file(file, offset); }

bool close_file(FileHandle file) { return hosted::close_file(file); }

bool is_regular_file(FileHandle file) { return hosted::is_regular_file(file); }

bool is_same_file(FileHandle file, const char* name, const char* other_name) {
  return hosted::is_same_file(file, name, other_name);
}

void report_file_failure(const char* format, const char* argument) {
  hosted::report_file_failure(format, argument);
}

}  // namespace platform
