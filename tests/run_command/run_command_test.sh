#!/usr/bin/env bash
# The README's run command, as a newcomer meets it, and a packager's build: run by scripts/test.
#
#  1. Qor Loom is configured and built in a fresh folder exactly as scripts/run does
#     (scripts/build-loom), started on the test display until its window has drawn a frame, and
#     ended as a session ends it, cleanly.
#  2. The same folder (tests and benchmarks off) builds everything and installs it, and the
#     greeter (tests/outside), an application of its own, is configured and built against that
#     install.
#  3. A packager's build: a folder configured with docs/using-qor.md's install commands and none
#     of our settings (scripts/build-settings), so the libraries and Qor Loom compile file by file
#     (no unity batches: a file that compiles only beside its neighbours fails here), installed to
#     a prefix of its own, and the greeter configured and built against it as that page says.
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

step "a packager's build, file by file, installed, and the greeter against it"
# docs/using-qor.md's commands, Qor Loom left on so that its files compile alone too; the compiler
# cache (found by Qor's build itself) makes a second run cheap. What is checked is that each file
# compiles on its own, not the code made: the build type's flags are the compiler's cheapest
# (-O0, no debug information), for a first run that fits beside the tests on a small machine.
packager=$folder/packager
packager_prefix=$folder/packager-prefix
cmake -S . -B "$packager" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_C_FLAGS_DEBUG=-O0 -DCMAKE_CXX_FLAGS_DEBUG=-O0 \
  -DQOR_BUILD_TESTS=OFF -DQOR_BUILD_BENCH=OFF >"$folder.packager.log" 2>&1 ||
  { cat "$folder.packager.log"; exit 1; }
if ! grep -q "^QOR_UNITY:BOOL=OFF$" "$packager/CMakeCache.txt" ||
  ! grep -q "^QOR_WERROR:BOOL=OFF$" "$packager/CMakeCache.txt"; then
  echo "a packager's folder was configured with unity batches or warnings as errors"; exit 1
fi
cmake --build "$packager" -j "$jobs" >>"$folder.packager.log" 2>&1 &&
  cmake --install "$packager" --prefix "$packager_prefix" >>"$folder.packager.log" 2>&1 ||
  { cat "$folder.packager.log"; exit 1; }
[ -x "$packager_prefix/bin/qor-loom" ] ||
  { echo "the packager's install has no bin/qor-loom"; exit 1; }
cmake -S tests/outside -B "$packager/greeter" -G Ninja -DCMAKE_PREFIX_PATH="$packager_prefix" \
  >>"$folder.packager.log" 2>&1 &&
  cmake --build "$packager/greeter" -j "$jobs" >>"$folder.packager.log" 2>&1 ||
  { cat "$folder.packager.log"; exit 1; }
[ -x "$packager/greeter/greeter" ] ||
  { echo "the greeter was not built against the packager's install"; exit 1; }
rm -f "$folder".*.log
step "done"
