#!/usr/bin/env bash
# The USB driver, its kernel model and the installer under AddressSanitizer and
# UndefinedBehaviorSanitizer, the driver under ThreadSanitizer, and the 32-bit layout of
# the records a client exchanges with the driver.
set -euo pipefail
cd "$(dirname "$0")/../.."

build_dir=build-vtusb-asan
cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_CXX_FLAGS="-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer" \
  -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" \
  -DCMAKE_SHARED_LINKER_FLAGS="-fsanitize=address,undefined" \
  -DSUITE_BUILD_BENCH=OFF >/dev/null
targets=(wdm_tests vtusb_tests setupapi_tests instrom_tests)
cmake --build "$build_dir" -j "${JOBS:-2}" --target "${targets[@]}"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1
for t in "${targets[@]}"; do
  bin=$(find "$build_dir/src" -type f -name "$t" -perm -u+x | head -1)
  echo "== $t (sanitizers)"
  "$bin" --gtest_brief=1
done

# Completions run on the bus thread while requests run on the caller's: the driver and the
# kernel model under ThreadSanitizer.
tsan_dir=build-vtusb-tsan
cmake -S . -B "$tsan_dir" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_CXX_FLAGS="-fsanitize=thread -O1" \
  -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=thread" \
  -DCMAKE_SHARED_LINKER_FLAGS="-fsanitize=thread" \
  -DSUITE_BUILD_BENCH=OFF >/dev/null
cmake --build "$tsan_dir" -j "${JOBS:-2}" --target wdm_tests vtusb_tests
for t in wdm_tests vtusb_tests; do
  bin=$(find "$tsan_dir/src" -type f -name "$t" -perm -u+x | head -1)
  echo "== $t (thread sanitizer)"
  TSAN_OPTIONS=halt_on_error=1 "$bin" --gtest_brief=1
done

echo "== vtusb and setup records, 32-bit layout"
g++ -m32 -std=c++20 -fsyntax-only -Wall -Wextra -Werror \
  -Isrc/platform/wdm -Isrc/driver/vtusb src/driver/vtusb/tests/layout_check.cpp
g++ -m32 -std=c++20 -fsyntax-only -Wall -Wextra -Werror \
  -Isrc/platform/setupapi src/platform/setupapi/tests/layout_check.cpp
for src in src/platform/wdm/*.cpp src/driver/vtusb/*.cpp; do
  g++ -m32 -std=c++20 -fsyntax-only -Wall -Wextra -Werror -Isrc/platform/wdm -Isrc/driver/vtusb "$src"
done
echo "vtusb extra tests passed"
