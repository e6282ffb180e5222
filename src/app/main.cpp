/*
 * Hands the process over to Start: the arguments, the environment lookup, the standard streams, a
 * stop token tied to interrupts, and a callback to renew it.
 */
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "app/startup.h"
#include "sys/interrupt.h"
#include "sys/own_program.h"

int main(int argc, char** argv) {
  std::stop_source stop;
  strelvane::sys::InterruptStop interrupts(stop);
  const std::vector<std::string> args = strelvane::sys::mainArguments(argc, argv);
  return strelvane::app::Start(
      args, [](const char* name) { return std::getenv(name); }, std::cout, std::cerr, stop.get_token(),
      [&interrupts] { return interrupts.Renew(); });
}
