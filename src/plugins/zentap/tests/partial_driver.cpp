// A driver library with only a few of the functions the plugin binds, counting its calls.
#include <cstdint>

extern "C" {
__attribute__((visibility("default"))) std::uint32_t partial_driver_calls = 0;
__attribute__((visibility("default"))) std::int32_t ES4xx_FindHardware() {
  ++partial_driver_calls;
  return 0;
}
__attribute__((visibility("default"))) std::int32_t ES4xx_GetChains(std::uint32_t* count,
                                                                    std::uint32_t*) {
  ++partial_driver_calls;
  if (count) *count = 1;
  return 0;
}
__attribute__((visibility("default"))) std::int32_t ES4xx_UninitialiseDriver() {
  ++partial_driver_calls;
  return 0;
}
}
