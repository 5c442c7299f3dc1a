#!/usr/bin/env bash
# Runs clang-tidy with the checked-in .clang-tidy over every translation unit
# of the tree's own folders (the program, the tests, the benchmarks; never the
# build folders' generated code) and fails on any warning. It reads the compile
# commands of one build, by default build/clang, the clang build that
# scripts/test.sh makes; a missing build is configured here, and only its
# generated meta-object files are made. TARVIS_JOBS sets the parallel jobs
# (default: one per core).
#   scripts/tidy.sh [BUILD-DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
dir=${1:-build/clang}
jobs=${TARVIS_JOBS:-$(nproc)}

runner=$(command -v run-clang-tidy || command -v run-clang-tidy-14 || true)
tidy=$(command -v clang-tidy || command -v clang-tidy-14 || true)
if [ -z "$runner" ] || [ -z "$tidy" ]; then
  echo "clang-tidy is missing; scripts/deps.sh installs it" >&2
  exit 1
fi

if [ ! -f "$dir/CMakeCache.txt" ]; then
  cmake -S . -B "$dir" -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=Release -DTARVIS_FUZZ=ON \
    -DTARVIS_WERROR=ON -DCMAKE_EXPORT_COMPILE_COMMANDS=ON >/dev/null
else
  # Configured again so that sources added since the last build are listed.
  cmake -S . -B "$dir" -DCMAKE_EXPORT_COMPILE_COMMANDS=ON >/dev/null
fi
# Sources that include their own .moc need it made; nothing else is compiled.
if [ -f "$dir/build.ninja" ]; then
  mapfile -t generated < <(ninja -C "$dir" -t targets all | sed -n 's/^\([A-Za-z0-9_.-]*_autogen\): phony$/\1/p')
  [ ${#generated[@]} -eq 0 ] || cmake --build "$dir" -j "$jobs" --target "${generated[@]}" >/dev/null
else
  cmake --build "$dir" -j "$jobs" >/dev/null
fi

# The tree's own top folders; a new one is picked up without a change here.
folders=()
for d in */; do
  d=${d%/}
  case $d in build | docs | packaging | scripts) ;; *) folders+=("$d") ;; esac
done
escaped_root=$(printf '%s' "$root" | sed 's/[][\.*^$(){}?+|]/\\&/g')
alternatives=$(
  IFS='|'
  echo "${folders[*]}"
)
own="^$escaped_root/($alternatives)/"

start=$SECONDS
log=$dir/clang-tidy.log
status=0
"$runner" -quiet -clang-tidy-binary "$tidy" -p "$dir" -j "$jobs" -header-filter "$own" "$own.*\.cpp\$" >"$log" 2>&1 ||
  status=$?
# Keep the findings, drop the colours, the commands and clang-tidy's counts
# of what it filtered out.
sed 's/\x1b\[[0-9;]*m//g' "$log" |
  grep -vE '^[0-9]+ warnings? (and [0-9]+ errors? )?generated\.$|^Suppressed [0-9]+ warnings|^Use -header-filter=|^/[^ ]*clang-tidy[^ ]* ' ||
  true
if [ "$status" -ne 0 ]; then
  echo "clang-tidy found problems (see above; the whole output is in $log)" >&2
  exit 1
fi
echo "clang-tidy: no warnings ($((SECONDS - start)) s)"
