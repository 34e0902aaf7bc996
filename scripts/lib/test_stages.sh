# Stages of scripts/test: each a function taking its build folder, plus the stage
# runner that times them.

# stage NAME COMMAND...: runs the command as a stage unless BEASTFEED_TEST_STAGES
# names other stages only. A failing stage ends the run.
stage_times=()
stage() {
  local name=$1
  shift
  if [[ -n ${BEASTFEED_TEST_STAGES:-} && " $BEASTFEED_TEST_STAGES " != *" $name "* ]]; then
    return 0
  fi
  echo "=== stage $name"
  local started=$SECONDS cpu_before
  measure_children_cpu
  cpu_before=$children_cpu
  if ! "$@"; then
    echo "=== stage $name FAILED after $((SECONDS - started)) s"
    stages_summary
    exit 1
  fi
  measure_children_cpu
  local used="$((SECONDS - started)) s, $((children_cpu - cpu_before)) s CPU"
  stage_times+=("$name $used")
  echo "=== stage $name passed in $used"
}

# Sets children_cpu to the user and system time of the finished child processes,
# in whole seconds: on a busy machine it tells what a stage costs better than the
# time it took. `times` runs in this shell; in a command substitution it would
# count the substitution's own children only.
children_cpu=0
measure_children_cpu() {
  local record
  record=$(mktemp)
  times >"$record"
  children_cpu=$(awk 'END { total = 0
                            for (i = 1; i <= NF; ++i) { split($i, part, "m"); total += part[1] * 60 + part[2] }
                            printf "%d", total }' "$record")
  rm -f "$record"
}

stages_summary() {
  local IFS=';'
  echo "=== stages: ${stage_times[*]}; total $SECONDS s"
}

# The tests build without -Werror by default; CI builds treat warnings as errors.
configure() {
  local dir=$1
  shift
  cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_COMPILE_WARNING_AS_ERROR=ON \
    -DBEASTFEED_UPLOAD_HOST=localhost "$@" >/dev/null
}

sanitizer_environment() {
  export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0}
  export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
}

# Names of the tests that ctest skipped, with the reasons they gave.
report_skipped() {
  local log="$1/Testing/Temporary/LastTest.log"
  [[ -f $log ]] || return 0
  grep -h -A1 ': Skipped$' "$log" | grep -v -- '^--$' || true
}

sanitized_build_and_tests() {
  local dir=$1 port=$2
  configure "$dir" -DBEASTFEED_SANITIZE=ON -DBEASTFEED_UPLOAD_PORT="$port"
  cmake --build "$dir" -j "$(nproc)"
  sanitizer_environment
  local status=0
  ctest --test-dir "$dir" --output-on-failure --no-tests=error -j "$(nproc)" || status=$?
  report_skipped "$dir"
  return "$status"
}

# run_test_binaries NAME BINARY... [-- GTEST_ARGUMENTS...]: runs the binaries, one
# per core at a time, each whole; the output of each goes to BINARY.NAME.log and is
# shown when it fails.
run_test_binaries() {
  local name=$1
  shift
  local binaries=()
  while (($#)) && [[ $1 != -- ]]; do
    binaries+=("$1")
    shift
  done
  (($#)) && shift
  printf '%s\n' "${binaries[@]}" |
    xargs -P "$(nproc)" -I{} bash -c '"$0" --gtest_brief=1 "$@" > "$0.'"$name"'.log" 2>&1 ||
      { echo "$0 failed ('"$name"'):"; tail -n 60 "$0.'"$name"'.log"; exit 1; }' {} "$@"
}

# Every test binary, whole, in a random order (the seed is in the log, for a rerun
# with --gtest_random_seed). The golden replays are left out: each runs the
# binary on its own recording, so no order can change them.
shuffled_pass() {
  local dir=$1
  sanitizer_environment
  local binaries
  mapfile -t binaries < <(find "$dir/tests" -maxdepth 1 -name 'test_*' -type f -executable \
    ! -name test_golden | sort)
  run_test_binaries shuffled "${binaries[@]}" -- --gtest_shuffle
}

clang_werror_build() {
  local dir=$1 port=$2
  CXX=clang++ configure "$dir" -DBEASTFEED_UPLOAD_PORT="$port"
  cmake --build "$dir" -j "$(nproc)"
}

# The end-to-end tests and golden replays (which run the binary built here), the
# reader and the uploads, with ThreadSanitizer in the binary and in the tests.
thread_sanitizer_tests() {
  local dir=$1 port=$2
  configure "$dir" -DBEASTFEED_THREAD_SANITIZER=ON -DBEASTFEED_BENCH=OFF \
    -DBEASTFEED_UPLOAD_PORT="$port"
  cmake --build "$dir" -j "$(nproc)" --target beastfeed test_app test_upload test_golden
  export TSAN_OPTIONS=${TSAN_OPTIONS:-halt_on_error=1:second_deadlock_stack=1}
  run_test_binaries tsan "$dir/tests/test_app" "$dir/tests/test_upload" "$dir/tests/test_golden"
}
