#!/usr/bin/env bash
# Builds the suite, registers every plugin and visual control it built into a registry folder
# under the build tree, and starts the replacement host's window program, simhost-window, with
# its host folder (plugin choices, Addons/, Setups/) under the build tree too.
#
#   bash scripts/run-host.sh [--with-test-plugins] [simhost-window arguments…]
#
# --with-test-plugins also registers the test plugins and the test visual controls, so the
# plugin pages and the displays can be tried before any product plugin is built.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh

build_dir=${BUILD_DIR:-build}
register_args=()
program_args=()
for arg in "$@"; do
  case "$arg" in
    --with-test-plugins) register_args+=("$arg") ;;
    *) program_args+=("$arg") ;;
  esac
done

cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build_dir"
bash scripts/register-plugins.sh "$build_dir" "${register_args[@]}" >/dev/null
registry="$(cd "$build_dir" && pwd)/host-registry"
folder="$(cd "$build_dir" && pwd)/host-folder"
mkdir -p "$folder"
echo "simhost-window: registry $registry, host folder $folder"

run_windowed() {
  if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
    exec "$@"
  fi
  exec xvfb-run -a -s "-screen 0 1600x1000x24" "$@"
}

run_windowed "$build_dir/src/simhost/window/simhost-window" --folder "$folder" \
  --registry "$registry" "${program_args[@]}"
