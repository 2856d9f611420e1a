#!/usr/bin/env bash
# Builds the suite and starts its main program against the replacement host.
# Until the window program exists this runs the most useful program there is (see README).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh

build_dir=${BUILD_DIR:-build}
cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build_dir"

# A window program needs a display; without one, run it on a virtual framebuffer.
run_windowed() {
  if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
    exec "$@"
  fi
  exec xvfb-run -a "$@"
}

if [ -x "$build_dir/src/modalyx/app/modalyx" ]; then
  run_windowed "$build_dir/src/modalyx/app/modalyx" "$@"
fi

# Until the window program exists: the example roving-hammer test on the replacement host.
output=${OUTPUT:-example-output}
exec "$build_dir/src/modalyx/batch/modalyx-batch" \
  --setup examples/plate-lab.qls --geometry examples/plate.unv \
  --points 1,2,3,4,5,6,7,8,9 --span 500 --lines 1600 --averages 5 \
  --trigger-level 20 --pretrigger 5 --response-decay 100 \
  --output "$output" "$@"
