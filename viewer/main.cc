//===-- main.cc - rteview: the driver's route table and IPX counters ------===//
#include "platform/console.h"
#include "viewer/rteview.h"

int main(int argc, char** argv) {
  platform::exit_program(viewer::run_rteview(argc, argv));
}
