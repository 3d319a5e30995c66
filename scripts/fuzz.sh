#!/usr/bin/env bash
# Builds every libFuzzer target (clang++, build-fuzz/) and runs each for
# FUZZ_SECONDS (default 60), as many at once as there are cores (JOBS), on
# a copy of its seed corpus, so the committed corpus is never written.  Exits non-zero when a fuzzer finds a crash; the
# input that did it is left in build-fuzz/crashes/<target>/.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${FUZZ_SECONDS:-60}
build=${FUZZ_BUILD:-build-fuzz}

command -v clang++ >/dev/null || { echo "fuzz.sh: clang++ is needed (apt-get install clang)" >&2; exit 1; }
cmake -S . -B "$build" -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DTUNELOG_FUZZ=ON -DTUNELOG_E2E=OFF >/dev/null
cmake --build "$build" --target fuzzers

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# One fuzzer per core at a time: each still runs its full time.
jobs=${JOBS:-$(nproc)}
run_one() {
  local bin=$1 target name corpus crashes dict=()
  target=$(basename "$bin")
  name=${target%_fuzz}
  corpus="$work/corpus-$name"
  mkdir -p "$corpus"
  [ -d "tests/fuzz/corpus/$name" ] && cp -r "tests/fuzz/corpus/$name/." "$corpus/"
  crashes="$build/crashes/$target"
  mkdir -p "$crashes"
  [ -f "tests/fuzz/$name.dict" ] && dict=(-dict="tests/fuzz/$name.dict")
  "$bin" "$corpus" "${dict[@]}" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -artifact_prefix="$crashes/" -print_final_stats=1 2>"$work/$target.log"
}

targets=()
for bin in "$build"/*_fuzz; do
  [ -x "$bin" ] || continue
  targets+=("$bin")
  echo "== $(basename "$bin"): ${seconds}s"
  (
    rc=0
    run_one "$bin" || rc=$?
    echo "$rc" >"$work/$(basename "$bin").rc"
  ) &
  while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do wait -n || true; done
done
wait

status=0
for bin in "${targets[@]}"; do
  target=$(basename "$bin")
  crashes="$build/crashes/$target"
  if [ "$(cat "$work/$target.rc" 2>/dev/null)" != 0 ]; then
    tail -n 60 "$work/$target.log" >&2
    echo "== $target FAILED; inputs in $crashes" >&2
    status=1
  else
    echo "== $target"
    grep -E '^stat::number_of_executed_units|^#[0-9]+ *DONE' "$work/$target.log" || true
  fi
done
exit $status
