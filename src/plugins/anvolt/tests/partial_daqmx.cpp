// A data-acquisition library that lacks most entry points, for the binding's refusal.
#include <cstdint>

extern "C" {
__attribute__((visibility("default"))) std::int32_t DAQmxLoadTask(const char*, std::uint32_t*) {
  return 0;
}
__attribute__((visibility("default"))) std::int32_t DAQmxCreateTask(const char*, std::uint32_t*) {
  return 0;
}
}
