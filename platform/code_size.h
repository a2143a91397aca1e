//===-- code_size.h - marks on code shaped for the DOS programs' size -----===//
//
// The DOS programs have size budgets (the *_COM_BUDGET of each program's
// CMakeLists.txt), and some code takes the shape that makes them smallest
// rather than the one that reads best: a function kept out of line, the
// order of a struct's fields or of independent statements, a byte-wide
// enum. Every such choice says so where it is made: with SIZE_NOINLINE
// below, or with a comment that it is "for size". Any other shape works the
// same; the budget, not a broken program, tells when one costs bytes. Why
// the compiler makes those bytes of each shape is told in
// platform/dos/small_code.md.
//===----------------------------------------------------------------------===//
#ifndef PLATFORM_CODE_SIZE_H
#define PLATFORM_CODE_SIZE_H

/// A function kept out of line because the DOS programs are smaller so, and
/// for no other reason. Measured with GCC 12.2 (g++ -m16 -Oz, Debian 12);
/// another compiler may inline it to the same size, which the size report
/// of the build shows.
#define SIZE_NOINLINE [[gnu::noinline]]

#endif
