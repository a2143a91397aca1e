//===-- main.cc - tarvo: an EXE without relocations as a COM or BIN file --===//
#include "converter/tarvo.h"
#include "platform/console.h"

int main(int argc, char** argv) {
  platform::exit_program(converter::run_tarvo(argc, argv));
}
