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

for candidate in src/modalyx/app/modalyx src/simhost/simhost-lab; do
  if [ -x "$build_dir/$candidate" ]; then
    run_windowed "$build_dir/$candidate" "$@"
  fi
done
echo "No runnable program has been built yet." >&2
exit 1
