#!/usr/bin/env bash
# Extra checks of the CAN database library that need builds of their own:
#  1. the exported records at their 32-bit offsets (-m32 build, layout test on a real file);
#  2. the unit tests under AddressSanitizer and UndefinedBehaviorSanitizer (leaks included);
#  3. the DBC reader under libFuzzer for a bounded time, seeded with the test fixtures.
set -euo pipefail
cd "$(dirname "$0")/../.."
repo=$(pwd)
extra=src/native/canmill/tests/extra
fixtures=src/platform/candb/tests/fixtures
fuzz_seconds=${CANMILL_FUZZ_SECONDS:-45}
jobs=${JOBS:-2}

echo "-- canmill: 32-bit layout"
cmake -S "$extra" -B build-canmill32 -G Ninja -DCANMILL_EXTRA=layout32 \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_FLAGS=-m32 -DCMAKE_CXX_FLAGS=-m32 >/dev/null
cmake --build build-canmill32 -j "$jobs" --target canmill_layout32
build-canmill32/canmill_layout32 "$fixtures/all_constructs.dbc"

echo "-- canmill: sanitizers"
cmake -S "$extra" -B build-canmill-asan -G Ninja -DCANMILL_EXTRA=asan -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_CXX_FLAGS="-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer" \
  >/dev/null
cmake --build build-canmill-asan -j "$jobs" --target candb_tests canmill_tests
ASAN_OPTIONS=detect_leaks=1 build-canmill-asan/candb/candb_tests --gtest_brief=1
ASAN_OPTIONS=detect_leaks=1 build-canmill-asan/canmill/canmill_tests --gtest_brief=1

echo "-- canmill: fuzzing the DBC reader for ${fuzz_seconds} s"
CC=clang CXX=clang++ cmake -S "$extra" -B build-canmill-fuzz -G Ninja -DCANMILL_EXTRA=fuzz \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_FLAGS="-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all" \
  >/dev/null
cmake --build build-canmill-fuzz -j "$jobs" --target dbc_fuzz
corpus=build-canmill-fuzz/corpus
mkdir -p "$corpus"
cp "$fixtures"/*.dbc "$corpus"/
log=build-canmill-fuzz/fuzz.log
if ! build-canmill-fuzz/dbc_fuzz -max_total_time="$fuzz_seconds" -max_len=4096 -timeout=10 \
  -print_final_stats=1 -artifact_prefix=build-canmill-fuzz/ -dict="$repo/$extra/dbc.dict" \
  "$corpus" >"$log" 2>&1; then
  tail -n 60 "$log"
  echo "-- canmill: the fuzz target failed; the input is in build-canmill-fuzz/"
  exit 1
fi
grep -E "^(Done|stat::number_of_executed_units|stat::new_units_added)" "$log"
echo "-- canmill: extra tests passed"
