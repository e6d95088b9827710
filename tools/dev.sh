#!/usr/bin/env bash
# The everyday commands of this repository (see README.md):
#   tools/dev.sh run     set up what is missing, build, start the shell
#   tools/dev.sh test    set up what is missing, build, run every test
#   tools/dev.sh engine  set up what is missing, build, run the engine alone
#                        on this terminal
#   tools/dev.sh tiny-speech-model
#                        set up what is missing, build, write the tests'
#                        generated speech model (id "test-tiny") where the
#                        shell's and the engine's analyses find it
set -euo pipefail
cd "$(dirname "$0")/.."

mode=${1:-}
case "$mode" in
  run|test|engine|tiny-speech-model) ;;
  *) echo "usage: tools/dev.sh run|test|engine|tiny-speech-model" >&2; exit 64 ;;
esac

whisper_prefix=$(bash tools/setup-deps.sh | tail -n 1)
jobs=$(nproc)

# The compiler cache lives in the dependency cache beside whisper.cpp and
# serves every clone of this repository on the machine, wherever it lies:
# paths below the clone are hashed as relative ones.
export CCACHE_DIR=${CCACHE_DIR:-${whisper_prefix%/*/*}/ccache}
export CCACHE_BASEDIR=$PWD CCACHE_NOHASHDIR=true CCACHE_MAXSIZE=${CCACHE_MAXSIZE:-12G}

# Unity builds: each target compiles its sources in batches of eight, so the
# heavy headers (JSON, tests, the sanitizers' instrumentation of them) are
# compiled once a batch instead of once a file: less than half the
# processor time of a build with an empty cache.
configure() { # <build folder> <extra cmake arguments...>
  local dir=$1; shift
  cmake -S . -B "$dir" -G Ninja -DCMAKE_PREFIX_PATH="$whisper_prefix" -DCMAKE_UNITY_BUILD=ON \
    -DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache "$@" >/dev/null
}

# The release tree holds the programs and the benchmarks, no tests.
configure build -DCLIPMORA_TESTS=none
cmake --build build -j"$jobs"

if [[ $mode == run ]]; then
  if [[ -z ${DISPLAY:-} && -z ${WAYLAND_DISPLAY:-} ]]; then
    echo "clipmora needs a display (DISPLAY is not set); run the engine alone on this terminal with: bash tools/dev.sh engine" >&2
    exit 1
  fi
  exec build/bin/clipmora
fi

# The shell's data folder, which the shell also hands the engine as both its
# data and its configuration folder.
data=${XDG_DATA_HOME:-$HOME/.local/share}/com.tevanor.clipmora

if [[ $mode == engine ]]; then
  mkdir -p "$data"
  echo "clipmora-engine: one JSON request per line on standard input (data folder $data)" >&2
  exec build/bin/clipmora-engine --data-dir "$data" --config-dir "$data" \
    --sfx-dir build/bin/bundle-bootstrap/engine/sfx
fi

if [[ $mode == tiny-speech-model ]]; then
  # A test aid, built in the release tree beside the benchmarks, not in bin/.
  exec build/test-aids/write_tiny_whisper_model "$data" "$data"
fi

# The engine's folders include only the folders below them.
python3 tools/check-layers.py

# The window tests (ctest label "window") need an X server: a private Xvfb on
# a free display (it names the display it took on descriptor 3), stopped by
# its process id when this script ends, also on a failure.
start_x_server() {
  local number_file
  number_file=$(mktemp)
  Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp 3>"$number_file" 2>/dev/null &
  xvfb_pid=$!
  trap 'kill "$xvfb_pid" 2>/dev/null || true' EXIT
  for _ in $(seq 200); do
    [[ -s $number_file ]] && break
    kill -0 "$xvfb_pid" 2>/dev/null || break
    sleep 0.05
  done
  if [[ ! -s $number_file ]]; then
    echo "Xvfb did not start" >&2
    exit 1
  fi
  export DISPLAY=":$(head -n 1 "$number_file")"
  rm -f "$number_file"
}
start_x_server

# Every test runs under the address and undefined-behaviour sanitizers; the
# concurrency tests run again under the thread sanitizer; the fuzz targets run
# for a bounded time.
configure build-asan -DCMAKE_BUILD_TYPE=Debug -DCLIPMORA_SANITIZE="address;undefined" -DCLIPMORA_BENCHMARKS=OFF
cmake --build build-asan -j"$jobs"
(cd build-asan && ctest --output-on-failure -j"$jobs" --timeout 600)

configure build-tsan -DCMAKE_BUILD_TYPE=Debug -DCLIPMORA_SANITIZE=thread -DCLIPMORA_BENCHMARKS=OFF \
  -DCLIPMORA_TESTS=concurrency
cmake --build build-tsan -j"$jobs"
(cd build-tsan && ctest --output-on-failure -j"$jobs" --timeout 600 -L concurrency)

configure build-fuzz -DCMAKE_BUILD_TYPE=Debug -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCLIPMORA_FUZZ=ON -DCLIPMORA_SANITIZE="address;undefined"
cmake --build build-fuzz -j"$jobs"
# Each fuzz target starts from its seeds in lib/fuzz/corpus/<name>/ and its
# dictionary lib/fuzz/<name>.dict, when they exist.
for fuzzer in build-fuzz/fuzz/*; do
  [[ -f $fuzzer && -x $fuzzer ]] || continue
  name=$(basename "$fuzzer")
  options=(-max_total_time="${CLIPMORA_FUZZ_SECONDS:-60}" -print_final_stats=1)
  [[ -f lib/fuzz/$name.dict ]] && options+=(-dict="lib/fuzz/$name.dict")
  seeds=()
  [[ -d lib/fuzz/corpus/$name ]] && seeds+=("lib/fuzz/corpus/$name")
  work=$(mktemp -d)
  "$fuzzer" "${options[@]}" "$work" "${seeds[@]}" 2>&1 | tail -n 5
  rm -rf "$work"
done
echo "all tests passed"
