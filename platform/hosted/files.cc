//===-- files.cc - binary files by DOS name on Linux ----------------------===//
#include "platform/files.h"
