#!/usr/bin/env bash
# The window program's session tests, the whole roving-hammer test and the geometry tests once more on a real X server (Xvfb) with the xcb
# platform: native windows, so that docking the host's screen by window handle, window
# activation and the shut-down order are tried as on a desktop.
set -euo pipefail
cd "$(dirname "$0")/../.."
build_dir=${BUILD_DIR:-build}
tests="$build_dir/src/modalyx/app/forms/app_forms_tests"
if [ ! -x "$tests" ]; then
  cmake --build "$build_dir" --target app_forms_tests
fi
echo "-- modalyx: session tests under Xvfb (xcb)"
QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 1600x1000x24" \
  "$tests" --gtest_filter='MainFormSession.*:MainFormRoving.*:MainFormGeometry.*' --gtest_brief=1
echo "-- modalyx: xcb tests passed"
