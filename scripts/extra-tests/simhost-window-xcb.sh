#!/usr/bin/env bash
# The host window program's tests once more on a real X server (Xvfb) with the xcb platform:
# plugin pages find their tab by a native window handle there, as on a desktop.
set -euo pipefail
cd "$(dirname "$0")/../.."
build_dir=${BUILD_DIR:-build}
tests="$build_dir/src/simhost/window/simhost_window_forms_tests"
if [ ! -x "$tests" ]; then
  cmake --build "$build_dir" --target simhost_window_forms_tests
fi
echo "-- simhost-window: window tests under Xvfb (xcb)"
QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 1600x1000x24" "$tests" --gtest_brief=1
echo "-- simhost-window: xcb tests passed"
