#!/usr/bin/env bash
# Builds the fuzz targets with clang (libFuzzer, ASan, UBSan) into
# build-fuzz/ and runs each for SECONDS (default 60) on its own corpus
# folder, build-fuzz/corpus/<target>, started from the seeds in
# tools/gizfuzz/seeds/<target>. Without target names it runs them all.
#   bash scripts/fuzz.sh [SECONDS] [TARGET...]
# Targets: gizformat_fuzz sync_fuzz dates_fuzz settings_fuzz plan_fuzz
#          cmdlinks_fuzz updater_fuzz replies_fuzz sentenceset_fuzz
#          lessonpage_fuzz media_fuzz signature_fuzz updatejournal_fuzz
#          coursefiles_fuzz filestamp_fuzz queuemigrate_fuzz
# LEXORIN_JOBS caps the parallel build jobs. A target that finds a fault
# (a crash, or one input that takes over 30 s) stops, leaves the input as
# crash-* or timeout-* in build-fuzz/ and the script fails. The files the
# targets read and write lie in a memory-backed folder where there is one.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
if ! command -v clang++ >/dev/null 2>&1; then
  SUDO=""
  if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends clang
fi
SECONDS_TO_RUN="${1:-60}"
shift || true
TARGETS=("$@")
if [ ${#TARGETS[@]} -eq 0 ]; then
  TARGETS=(gizformat_fuzz sync_fuzz dates_fuzz settings_fuzz plan_fuzz cmdlinks_fuzz updater_fuzz replies_fuzz
           sentenceset_fuzz lessonpage_fuzz media_fuzz signature_fuzz updatejournal_fuzz coursefiles_fuzz
           filestamp_fuzz queuemigrate_fuzz)
fi
if [ ! -f build-fuzz/build.ninja ]; then
  LAUNCHER=()
  if command -v ccache >/dev/null 2>&1; then
    LAUNCHER=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
  fi
  CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DLEXORIN_FUZZ=ON -DBUILD_TESTING=OFF "${LAUNCHER[@]}"
fi
cmake --build build-fuzz --parallel "${LEXORIN_JOBS:-$(nproc)}" --target "${TARGETS[@]}"
export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=0}"
# The targets write their inputs to files: in memory they cost no disk.
if [ -d /dev/shm ] && [ -w /dev/shm ]; then
  export TMPDIR
  TMPDIR="$(mktemp -d /dev/shm/lexorin-fuzz.XXXXXX)"
  trap 'rm -rf "$TMPDIR"' EXIT
fi
failed=()
for t in "${TARGETS[@]}"; do
  mkdir -p "build-fuzz/corpus/$t"
  echo "== $t (${SECONDS_TO_RUN}s)"
  # Seed inputs kept in the tree (a well-formed file of the kind) start
  # the search; what the fuzzer finds goes to its own corpus.
  seeds=()
  if [ -d "tools/gizfuzz/seeds/$t" ]; then seeds=("../tools/gizfuzz/seeds/$t"); fi
  if ! (cd build-fuzz && "tools/$t" -rss_limit_mb=1024 -max_len=4096 -timeout=30 -max_total_time="$SECONDS_TO_RUN" \
          -print_final_stats=1 "corpus/$t" "${seeds[@]}"); then
    failed+=("$t")
  fi
done
if [ ${#failed[@]} -gt 0 ]; then
  echo "faults found by: ${failed[*]}"
  exit 1
fi
echo "no faults found"
