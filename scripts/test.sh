#!/usr/bin/env bash
# Builds everything and runs every test three times, warnings as errors in
# each: a Debug build with AddressSanitizer and UndefinedBehaviorSanitizer
# (GCC), the optimised build as users run it (Release, GCC), and an optimised
# clang build that also builds the libFuzzer targets. Fails when any of the
# three fails, after running all of them. TARVIS_JOBS overrides the number of
# parallel jobs (default: one per core).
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
run() {
  local name=$1 start=$SECONDS
  if build "$@"; then
    summary+=("$name: passed in $((SECONDS - start)) s")
  else
    summary+=("$name: FAILED after $((SECONDS - start)) s")
    failed=1
  fi
}

run test g++ -DCMAKE_BUILD_TYPE=Debug -DTARVIS_SANITIZE=ON
run release g++ -DCMAKE_BUILD_TYPE=Release
run clang clang++ -DCMAKE_BUILD_TYPE=Release -DTARVIS_FUZZ=ON

echo "=== summary"
printf '%s\n' "${summary[@]}"
exit "$failed"
