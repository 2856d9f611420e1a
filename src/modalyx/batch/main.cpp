// modalyx-batch: a whole roving-hammer test from the command line.
#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "modalyx/batch/batch_options.hpp"
#include "modalyx/batch/roving_test.hpp"

int main(int argc, char** argv) {
  const std::vector<std::string> arguments(argv + 1, argv + argc);
  // With no arguments the help text is printed and the exit code is 2. With --help or -h first, it
  // is printed with exit code 0.
  if (arguments.empty() || arguments.front() == "--help" || arguments.front() == "-h") {
    std::cout << batch::Usage();
    return arguments.empty() ? 2 : 0;
  }
  try {
    const batch::BatchOptions options = batch::ParseArguments(arguments);
    batch::RunRovingHammerTest(options, std::cout);
    return 0;
  } catch (const batch::UsageError& e) {
    std::cerr << "modalyx-batch: " << e.what() << "\n\n" << batch::Usage();
    return 2;
  } catch (const std::exception& e) {
    // Standard output is flushed first, so the report lines written before the failure come out
    // ahead of the error text.
    std::cout.flush();
    std::cerr << "modalyx-batch: " << e.what() << "\n";
    return 1;
  }
}
