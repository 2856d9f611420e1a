#!/usr/bin/env bash
# Builds the suite and starts its main program, the window program modalyx, against the
# replacement host with the example plate lab (examples/plate-lab.qls) as the host's setup.
# Further arguments go to modalyx (see `modalyx --help`).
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

run_windowed "$build_dir/src/modalyx/app/modalyx" --host-setup examples/plate-lab.qls "$@"
