#!/bin/bash
# Builds the libFuzzer targets of fuzz/ with clang into build-fuzz/, replays
# every regression input (fuzz/regressions/<target>/), then fuzzes each
# target for a short fixed time from its seeds (fuzz/corpus/<target>/), as
# many at once as there are cores. Exits non-zero when a regression input
# fails again or the fuzzing finds a crash, a leak or a timeout; what it
# found is kept under build-fuzz/findings/<target>/. Skips, saying so, where
# clang or libFuzzer is not installed.
#
#   tools/run-fuzz.sh [seconds per target, default 20]
set -uo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-20}
# The same inputs from run to run (RIMTEXT_FUZZ_SEED=0 lets libFuzzer pick):
# a short run in ./test should not fail one day and pass the next on the
# same tree. Long runs for finding faults are best left to pick their own.
seed=${RIMTEXT_FUZZ_SEED:-1}
build=build-fuzz

if ! command -v clang >/dev/null || ! command -v clang++ >/dev/null; then
  echo "fuzz: skipped: clang is not installed (tools/install-deps.sh installs clang and libclang-rt-14-dev)"
  exit 0
fi
if ! clang++ -print-file-name=libclang_rt.fuzzer-"$(uname -m)".a | grep -q /; then
  echo "fuzz: skipped: clang has no libFuzzer (install libclang-rt-14-dev)"
  exit 0
fi

CC=clang CXX=clang++ cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DRIMTEXT_WARNINGS_AS_ERRORS=ON \
  -DRIMTEXT_FUZZ=ON -DRIMTEXT_BUILD_APP=OFF -DRIMTEXT_BUILD_BENCH=OFF -DRIMTEXT_BUILD_TESTS=OFF >/dev/null || exit 1
cmake --build "$build" --target rimtext_fuzz -j"$(nproc)" || exit 1

targets=()
for source in fuzz/corpus/*/; do
  targets+=("$(basename "$source")")
done

# A leak is a finding; a run that takes 10 s on one input is a timeout.
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
limits=(-timeout=10 -rss_limit_mb=2048)

failed=0
for target in "${targets[@]}"; do
  inputs=(fuzz/regressions/"$target"/*)
  [[ -e ${inputs[0]} ]] || continue
  if ! "$build/bin/fuzz_$target" "${limits[@]}" "${inputs[@]}" >"$build/replay-$target.log" 2>&1; then
    echo "fuzz: $target: a regression input fails again:"
    tail -n 40 "$build/replay-$target.log"
    failed=1
  else
    echo "fuzz: $target: ${#inputs[@]} regression inputs pass"
  fi
done

# The targets that read drawings: the words of DXF files, and besides the
# seeds in the tree a few drawings no one here wrote, Debian's LibreCAD
# library as installed (librecad-data, taken where it lies rather than
# kept in the tree).
LIBRECAD_DRAWINGS=(/usr/share/librecad/library/templates/empty.dxf /usr/share/librecad/patterns/square.dxf
  /usr/share/librecad/patterns/ar-b816c.dxf /usr/share/librecad/library/elektro/motor/m3.dxf
  "/usr/share/librecad/library/elektro/power-iso/Mot.dxf")
library_seeds=$build/seeds/librecad
rm -rf "$library_seeds"
mkdir -p "$library_seeds"
for drawing in "${LIBRECAD_DRAWINGS[@]}"; do
  [[ -f $drawing ]] && cp "$drawing" "$library_seeds/"
done
drawing_inputs() {
  case $1 in
    dxf_tags | dxf_drawing | convert_drawing) echo -dict=fuzz/dxf.dict "$library_seeds" ;;
  esac
}

fuzz_one() {
  local target=$1 work=$build/corpus/$1 findings=$build/findings/$1
  mkdir -p "$work" "$findings"
  # New inputs go to the build's own corpus; the seeds in the tree stay
  # as they are.
  local extra
  read -r -a extra <<<"$(drawing_inputs "$target")"
  if "$build/bin/fuzz_$target" "${limits[@]}" "${extra[@]:0:1}" -max_total_time="$seconds" -seed="$seed" -print_final_stats=1 \
    -artifact_prefix="$findings/" "$work" "fuzz/corpus/$target" "${extra[@]:1}" >"$build/fuzz-$target.log" 2>&1; then
    echo "fuzz: $target: $(grep -o 'stat::number_of_executed_units: *[0-9]*' "$build/fuzz-$target.log" |
      grep -o '[0-9]*$') runs in ${seconds} s, nothing found"
  else
    echo "fuzz: $target: FOUND (kept in $findings/):"
    grep -E 'ERROR|SUMMARY|broken promise|Test unit written' "$build/fuzz-$target.log" | head -n 20
    echo "  replay: $build/bin/fuzz_$target FILE; once mended, add FILE to fuzz/regressions/$target/"
    return 1
  fi
}

jobs=$(nproc)
((jobs > ${#targets[@]})) && jobs=${#targets[@]}
running=0
for target in "${targets[@]}"; do
  fuzz_one "$target" &
  if ((++running >= jobs)); then
    wait -n || failed=1
    ((running--))
  fi
done
while ((running > 0)); do
  wait -n || failed=1
  ((running--))
done
exit "$failed"
