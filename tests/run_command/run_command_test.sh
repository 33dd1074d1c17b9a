#!/usr/bin/env bash
# The README's run command, as a newcomer meets it, and a packager's build: run by scripts/test.
#
#  1. Qor Loom is configured and built in a fresh folder exactly as scripts/run does
#     (scripts/build-loom), started on the test display until its window has drawn a frame, and
#     ended as a session ends it, cleanly.
#  2. The same folder (tests and benchmarks off) builds everything and installs it, and the
#     greeter (tests/outside), an application of its own, is configured and built against that
#     install.
#
# Usage: tests/run_command/run_command_test.sh <folder> (removed first, and left for a look).
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
cd "$root"
folder=${1:?usage: run_command_test.sh <folder>}
export CCACHE_BASEDIR="$root" CCACHE_NOHASHDIR=1
jobs=${QOR_JOBS:-$(nproc)}
rm -rf "$folder"
mkdir -p "$folder"
folder=$(cd "$folder" && pwd)

step() { echo "-- $1 ($((SECONDS - started)) s)"; }
started=$SECONDS

step "scripts/build-loom on a fresh folder"
scripts/build-loom "$folder" >"$folder.build.log" 2>&1 || { cat "$folder.build.log"; exit 1; }
if grep -q "QOR_BUILD_TESTS:BOOL=ON\|QOR_BUILD_BENCH:BOOL=ON" "$folder/CMakeCache.txt"; then
  echo "a fresh folder was configured with the tests or benchmarks on"; exit 1
fi

step "Qor Loom's first frame"
python3 tests/run_command/first_frame.py "$folder/app/qor-loom" 120

step "everything the folder builds, installed"
cmake --build "$folder" -j "$jobs" >"$folder.build.log" 2>&1 || { cat "$folder.build.log"; exit 1; }
prefix=$folder/prefix
cmake --install "$folder" --prefix "$prefix" >"$folder.install.log" 2>&1 ||
  { cat "$folder.install.log"; exit 1; }
[ -x "$prefix/bin/qor-loom" ] || { echo "the install has no bin/qor-loom"; exit 1; }

step "the greeter against the install"
source scripts/build-settings
settings=(-G Ninja -DCMAKE_PREFIX_PATH="$prefix")
# The build type and its flags Qor was built with; nothing else of Qor's own settings.
for setting in "${qor_build_settings[@]}"; do
  case "$setting" in -DCMAKE_BUILD_TYPE=* | -DCMAKE_C*_FLAGS_*) settings+=("$setting") ;; esac
done
cmake -S tests/outside -B "$folder/greeter" "${settings[@]}" >"$folder.greeter.log" 2>&1 &&
  cmake --build "$folder/greeter" -j "$jobs" >>"$folder.greeter.log" 2>&1 ||
  { cat "$folder.greeter.log"; exit 1; }
[ -x "$folder/greeter/greeter" ] || { echo "the greeter was not built"; exit 1; }
rm -f "$folder".*.log
step "done"
