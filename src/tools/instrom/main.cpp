/*
 * Runs Instrom on the command-line arguments and standard output; INSTROM_SETUP_LIBRARY, when set,
 * overrides the setup library's name.
 */
#include <cstdlib>
#include <iostream>

#include "installer.hpp"

int main(int argc, char** argv) {
  instrom::Options options;
  if (const char* library = std::getenv("INSTROM_SETUP_LIBRARY")) options.setup_library = library;
  return instrom::Run(std::vector<std::string>(argv, argv + argc), std::cout, options);
}
