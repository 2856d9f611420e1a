/*
 * Hands the log the crash log's call stack text provider.
 */
#include "error_log_link.hpp"

#include "crash_log.hpp"

namespace crashlog {

void ConnectErrorLog(common::ErrorLog& log) { log.SetStackTextProvider(CallStackTextProvider()); }

}  // namespace crashlog
