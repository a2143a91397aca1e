/* bench_copy.c - the least a program can do for tarvo's conversion.
 *
 *     bench_copy INFILE OUTFILE SKIP COUNT [safe]
 *
 * Open the input, create the output, read the 28-byte header, seek to SKIP,
 * copy COUNT bytes in chunks of 16384 (one read and one write each), close
 * both, print one banner line. With "safe", the output is written the way
 * tarvo writes one, so that nothing is lost on a failure: under a new name
 * beside it, given the old file's permission bits, synced, then renamed over
 * it. tarvo does more around the same copy: it looks names up without
 * regard to case, refuses an input that is not a regular file or that is the
 * output, and guards the new file with signal handlers. scripts/bench builds
 * this with the compiler of the host build and times it beside tarvo: what
 * tarvo costs above it is tarvo's own.
 */
#define _GNU_SOURCE
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

static char buffer[16384];

int main(int argc, char **argv) {
  static const char banner[] = "bench_copy - what a conversion costs at least\n";
  if (argc != 5 && !(argc == 6 && strcmp(argv[5], "safe") == 0)) return 2;
  int safe = argc == 6;
  char staged[] = ".bench_copy-XXXXXX"; /* in the current directory */
  int in = open(argv[1], O_RDONLY);
  int out;
  if (safe) {
    struct stat old;
    mode_t mode = stat(argv[2], &old) == 0 ? old.st_mode & 07777 : 0644;
    out = mkostemp(staged, O_CLOEXEC);
    if (out >= 0 && fchmod(out, mode) != 0) return 1;
  } else {
    out = open(argv[2], O_WRONLY | O_CREAT | O_TRUNC, 0666);
  }
  if (in < 0 || out < 0) return 1;
  long count = atol(argv[4]);
  if (read(in, buffer, 28) != 28) return 1;
  if (lseek(in, atol(argv[3]), SEEK_SET) < 0) return 1;
  while (count > 0) {
    size_t chunk = count < (long)sizeof buffer ? (size_t)count : sizeof buffer;
    if (read(in, buffer, chunk) != (ssize_t)chunk) return 1;
    if (write(out, buffer, chunk) != (ssize_t)chunk) return 1;
    count -= (long)chunk;
  }
  close(in);
  if (safe && fsync(out) != 0) return 1;
  if (close(out) != 0) return 1;
  if (safe && rename(staged, argv[2]) != 0) return 1;
  return write(1, banner, sizeof banner - 1) < 0;
}
