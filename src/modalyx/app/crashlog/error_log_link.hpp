#pragma once

#include "common/error_report.hpp"

namespace crashlog {

// Makes every line `log` writes for an exception carry the texts of the last call stack.
void ConnectErrorLog(common::ErrorLog& log);

}  // namespace crashlog
