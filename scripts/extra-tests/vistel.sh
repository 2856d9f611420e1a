#!/usr/bin/env bash
# Vistel builds that need their own flags: the exported record layout on a 32-bit build,
# and the driver and stand-in suites under AddressSanitizer and UndefinedBehaviorSanitizer.
set -euo pipefail
cd "$(dirname "$0")/../.."
source_dir=src/native/vistel/tests/standalone
jobs=${JOBS:-2}

echo "-- vistel: 32-bit layout check"
cmake -S "$source_dir" -B build-vistel-m32 -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_FLAGS=-m32 -DCMAKE_CXX_FLAGS=-m32 \
  -DCMAKE_EXE_LINKER_FLAGS=-m32 -DCMAKE_SHARED_LINKER_FLAGS=-m32 >/dev/null
cmake --build build-vistel-m32 -j "$jobs" --target vistel_layout_check
./build-vistel-m32/vistel/vistel_layout_check

echo "-- vistel: sanitizer run"
sanitize="-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer"
cmake -S "$source_dir" -B build-vistel-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DVISTEL_WITH_TESTS=ON -DCMAKE_CXX_FLAGS="$sanitize" \
  -DCMAKE_EXE_LINKER_FLAGS="$sanitize" -DCMAKE_SHARED_LINKER_FLAGS="$sanitize" >/dev/null
cmake --build build-vistel-asan -j "$jobs" \
  --target fgcamera_test vistel_rules_test vistel_driver_test vistel_layout_check
for suite in fgcamera/fgcamera_test vistel/vistel_rules_test vistel/vistel_driver_test \
             vistel/vistel_layout_check; do
  ./build-vistel-asan/$suite --gtest_brief=1 2>&1 | tail -n 3
  test "${PIPESTATUS[0]}" -eq 0
done
echo "-- vistel: extra tests passed"
