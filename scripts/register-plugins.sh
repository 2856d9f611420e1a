#!/usr/bin/env bash
# Registers every plugin and visual-control library of a build tree into a registry folder
# under that tree, so the replacement host finds them:
#
#   scripts/register-plugins.sh [BUILD_DIR] [--with-test-plugins]
#   export SUITE_REGISTRY_ROOT=BUILD_DIR/host-registry
#
# A library counts when it exports DllRegisterServer. The test libraries (the loader's and the
# framework's) are left out unless --with-test-plugins is given. The registry folder is emptied first, so a plugin
# no longer built is no longer registered.
set -euo pipefail

build="build"
with_tests=0
for arg in "$@"; do
  case "$arg" in
    --with-test-plugins) with_tests=1 ;;
    -h|--help) sed -n '2,10p' "$0"; exit 0 ;;
    *) build="$arg" ;;
  esac
done
build="$(cd "$build" && pwd)"
tool="$(find "$build" -type f -name simhost-register -perm -u+x | head -n 1)"
if [[ -z "$tool" ]]; then
  echo "register-plugins: no simhost-register in $build (build the target first)" >&2
  exit 1
fi
registry="$build/host-registry"
rm -rf "$registry"
mkdir -p "$registry"

count=0
while IFS= read -r -d '' library; do
  name="$(basename "$library")"
  if [[ $with_tests -eq 0 && ( "$name" == simhost_test_* || "$name" == simhost_no_entry_* ||
        "$name" == simhost_recording_* || "$name" == test_* ) ]]; then
    continue
  fi
  symbols="$(nm -D --defined-only "$library" 2>/dev/null || true)"
  if grep -qE ' T DllRegisterServer$' <<<"$symbols"; then
    "$tool" --registry "$registry" "$library"
    count=$((count + 1))
  fi
done < <(find "$build/src" -type f -name '*.so' -print0 | sort -z)

echo "register-plugins: $count libraries registered in $registry"
echo "export SUITE_REGISTRY_ROOT=$registry"
