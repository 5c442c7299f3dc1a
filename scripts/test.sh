#!/usr/bin/env bash
# Builds everything and runs every test three times, warnings as errors in
# each: a Debug build with AddressSanitizer and UndefinedBehaviorSanitizer
# (GCC), the optimised build as users run it (Release, GCC), and an optimised
# clang build that also builds the libFuzzer targets; then clang-tidy over the
# sources with the clang build's compile commands (scripts/tidy.sh). Fails when
# any of the four fails, after running all of them. TARVIS_JOBS overrides the
# number of parallel jobs (default: one per core).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
jobs=${TARVIS_JOBS:-$(nproc)}

# build DIR COMPILER CMAKE-SETTINGS...
build() {
  local dir=build/$1 compiler=$2
  shift 2
  echo "=== $dir: $compiler $*"
  cmake -S . -B "$dir" -G Ninja -DCMAKE_CXX_COMPILER="$compiler" -DTARVIS_WERROR=ON "$@" >/dev/null &&
    cmake --build "$dir" -j "$jobs" &&
    ctest --test-dir "$dir" --output-on-failure -j "$jobs"
}

summary=()
failed=0
# step NAME COMMAND...: runs the command and notes how it went.
step() {
  local name=$1 start=$SECONDS
  shift
  if "$@"; then
    summary+=("$name: passed in $((SECONDS - start)) s")
  else
    summary+=("$name: FAILED after $((SECONDS - start)) s")
    failed=1
  fi
}

step test build test g++ -DCMAKE_BUILD_TYPE=Debug -DTARVIS_SANITIZE=ON
step release build release g++ -DCMAKE_BUILD_TYPE=Release
step clang build clang clang++ -DCMAKE_BUILD_TYPE=Release -DTARVIS_FUZZ=ON -DCMAKE_EXPORT_COMPILE_COMMANDS=ON
step tidy env TARVIS_JOBS="$jobs" scripts/tidy.sh build/clang

echo "=== summary"
printf '%s\n' "${summary[@]}"
exit "$failed"
