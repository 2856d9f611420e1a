#include "error_reporter.hpp"

#include <iostream>

namespace pluginfw {

void ErrorReporter::Report(const std::string& message) noexcept {
  try {
    const std::string line = prefix_ + message;
    if (!app_) {
      std::cerr << line << '\n';
      return;
    }
    try {
      app_->AddLogMessage(line);
      app_->AddErrorMessage(line);
    } catch (const std::exception& e) {
      std::cerr << line << " (host refused the report: " << e.what() << ")\n";
    } catch (...) {
      std::cerr << line << " (host refused the report)\n";
    }
  } catch (...) {
    // Not even the text could be built (out of memory): nothing left to tell anyone.
  }
}

}  // namespace pluginfw
