#!/usr/bin/env bash
# The registration script on the build tree: the test plugin libraries are found by their entry
# point and registered by the registration tool; without the test switch none of them is.
set -euo pipefail
cd "$(dirname "$0")/../.."
build_dir=${BUILD_DIR:-build}
echo "-- plugin registration script"
out="$(bash scripts/register-plugins.sh "$build_dir" --with-test-plugins)"
echo "$out"
grep -qE '^register-plugins: [1-9][0-9]* libraries registered' <<<"$out"
plain="$(bash scripts/register-plugins.sh "$build_dir")"
echo "$plain"
if grep -qE 'registered .*/(test_|simhost_test_|simhost_no_entry_|simhost_recording_)[^/]*$' <<<"$plain"; then
  echo "a test library was registered without --with-test-plugins" >&2
  exit 1
fi
echo "-- plugin registration script passed"
