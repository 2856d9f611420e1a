#!/usr/bin/env bash
# Fuzzes every reader of outside input except the DBC reader (canmill.sh fuzzes that one):
# universal-file geometry, dataset 58, the project file, the host's setup file and data file.
# Builds fuzz/ with clang, libFuzzer, AddressSanitizer and UndefinedBehaviorSanitizer, runs each
# target over its regression inputs (every input that once failed), then for a bounded time
# from its seed corpus. A finding fails the script and leaves the input in build-fuzz/findings/.
set -euo pipefail
cd "$(dirname "$0")/../.."
seconds=${FUZZ_SECONDS:-30}
jobs=${JOBS:-2}
build=build-fuzz
targets=(unv_geometry_fuzz uff58_fuzz project_file_fuzz host_setup_fuzz host_data_fuzz)

echo "-- fuzz: building the reader targets"
CC=clang CXX=clang++ cmake -S fuzz -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j "$jobs" --target "${targets[@]}"

export ASAN_OPTIONS=detect_leaks=1:allocator_may_return_null=0
export UBSAN_OPTIONS=print_stacktrace=1
mkdir -p "$build/findings"
for target in "${targets[@]}"; do
  dict=()
  [ -f "fuzz/dicts/$target.dict" ] && dict=(-dict="fuzz/dicts/$target.dict")
  limits=(-max_len=4096 -timeout=10 -rss_limit_mb=2048 -malloc_limit_mb=1536)
  log="$build/findings/$target.log"
  regressions=(fuzz/regressions/"$target"/*)
  if [ -e "${regressions[0]}" ]; then
    echo "-- fuzz: $target over ${#regressions[@]} regression inputs"
    if ! "$build/$target" "${limits[@]}" "${regressions[@]}" >"$log" 2>&1; then
      tail -n 40 "$log"
      echo "-- fuzz: $target fails on a regression input"
      exit 1
    fi
  fi
  echo "-- fuzz: $target for ${seconds} s"
  corpus="$build/corpus/$target"
  mkdir -p "$corpus"
  cp fuzz/corpus/"$target"/* "$corpus"/
  if ! "$build/$target" "${limits[@]}" "${dict[@]}" -max_total_time="$seconds" \
    -print_final_stats=1 -artifact_prefix="$build/findings/$target-" "$corpus" >"$log" 2>&1; then
    tail -n 60 "$log"
    echo "-- fuzz: $target found a fault; the input is in $build/findings/"
    exit 1
  fi
  grep -E "^(Done|stat::number_of_executed_units|stat::new_units_added)" "$log"
done
echo "-- fuzz: all reader targets passed"
