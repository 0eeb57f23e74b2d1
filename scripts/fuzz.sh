#!/usr/bin/env bash
# Builds the libFuzzer targets of tests/fuzz with clang and runs them.
#
#   scripts/fuzz.sh [-d BUILD_DIR] [-t SECONDS | -n RUNS] [TARGET...]
#
# TARGET is a name of tests/fuzz (step_record, macro_file, ...); all by
# default. Each target starts from its corpus in tests/fuzz/corpus/<name>;
# the inputs it finds go to BUILD_DIR/fuzz-work/<name> (the repository's
# corpus stays as it is), a crash, leak or time-out to
# BUILD_DIR/fuzz-artifacts/<name>/. The figures of each run are the last
# lines of BUILD_DIR/fuzz-work/<name>.log. Runs at the lowest priority.
set -euo pipefail
cd "$(dirname "$0")/.."

dir=build/fuzz
limit=(-max_total_time=60)
while getopts "d:t:n:h" opt; do
  case $opt in
    d) dir=$OPTARG ;;
    t) limit=(-max_total_time="$OPTARG") ;;
    n) limit=(-runs="$OPTARG") ;;
    *) sed -n '2,12p' "$0"; exit 2 ;;
  esac
done
shift $((OPTIND - 1))
# Absolute paths: the targets that play change the current folder.
dir=$(realpath -m "$dir")

cc=${CC:-clang-14}
cxx=${CXX:-clang++-14}
if ! command -v "$cxx" >/dev/null; then
  echo "fuzz: $cxx is not installed (run scripts/setup.sh)" >&2
  exit 1
fi

targets=("$@")
if [[ ${#targets[@]} -eq 0 ]]; then
  for f in tests/fuzz/*_fuzz.cpp; do
    n=$(basename "$f" _fuzz.cpp)
    targets+=("$n")
  done
fi

if [[ ! -f $dir/CMakeCache.txt ]]; then
  CC=$cc CXX=$cxx cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKX_FUZZ=ON \
    -DKX_BUILD_BENCH=OFF >/dev/null
fi
nice cmake --build "$dir" -j"${JOBS:-1}" --target "${targets[@]/%/_fuzz}"

# The targets save files (INI, registry, macros), and saves end with fsync:
# in a memory file system that costs nothing, so each target runs many
# times faster there.
if [[ -z ${TMPDIR:-} && -d /dev/shm && -w /dev/shm ]]; then
  export TMPDIR=/dev/shm
fi
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:suppressions=$PWD/tests/fuzz/asan.supp}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1}
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$PWD/tests/lsan.supp}
status=0
for t in "${targets[@]}"; do
  work=$dir/fuzz-work/$t
  artifacts=$dir/fuzz-artifacts/$t/
  mkdir -p "$work" "$artifacts"
  echo "== $t"
  if ! nice -n 19 "$dir/tests/fuzz/${t}_fuzz" "${limit[@]}" -timeout=20 -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="$artifacts" "$work" "$PWD/tests/fuzz/corpus/$t" >"$work.log" 2>&1; then
    echo "fuzz: $t found a fault; see $work.log and $artifacts" >&2
    status=1
  fi
  grep -E '^(#[0-9]+.*DONE|stat::number_of_executed_units|stat::average_exec_per_sec)' "$work.log" || true
done
exit $status
