#!/usr/bin/env bash
# Builds everything and runs every test. Used by .ci/run and by hand.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh

build_dir=${BUILD_DIR:-build}
jobs=${JOBS:-$(nproc)}
cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$build_dir" -j "$jobs"
ctest --test-dir "$build_dir" --output-on-failure -j "$jobs"

# Extra suites that need their own build (32-bit layouts, sanitizers, fuzzing)
# register themselves as scripts in scripts/extra-tests/.
for extra in scripts/extra-tests/*.sh; do
  [ -e "$extra" ] || continue
  echo "== $extra"
  bash "$extra"
done
