// The plugin's error report: one line, prefixed with the plugin's name and version and a blank
// ("Test(1.00) "), goes to the host's log and then to its error list.
#pragma once

#include <memory>
#include <string>

#include "host/app.hpp"

namespace pluginfw {

class ErrorReporter {
 public:
  ErrorReporter(const std::string& name, const std::string& version)
      : prefix_(name + "(" + version + ") ") {}

  void Attach(std::shared_ptr<host::IApp> app) { app_ = std::move(app); }
  const std::string& Prefix() const { return prefix_; }

  // Never raises: a report is the last resort of a failure path. Before a host is attached,
  // or when the host refuses the line, it goes to stderr.
  void Report(const std::string& message) noexcept;

 private:
  std::string prefix_;
  std::shared_ptr<host::IApp> app_;
};

}  // namespace pluginfw
