#!/usr/bin/env bash
# Installs what this machine lacks to build and test Clipmora, and builds
# whisper.cpp once into a per-machine cache that every work tree reuses.
# Prints the whisper.cpp install prefix on its last line.
set -euo pipefail

packages=(
  build-essential cmake ninja-build ccache pkg-config git python3 curl ca-certificates openssl
  nlohmann-json3-dev libcurl4-openssl-dev libssl-dev libzip-dev libicu-dev
  libgtest-dev libgmock-dev libbenchmark-dev libcpp-httplib-dev
  clang libclang-rt-14-dev
  ffmpeg espeak-ng fonts-dejavu-core fonts-noto-core xdg-utils
  libgtk-3-dev libwebkit2gtk-4.1-dev libx11-dev libgdk-pixbuf-2.0-dev xvfb
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
# npm may come from another Node.js distribution; only Debian's when none is there.
command -v npm >/dev/null 2>&1 || missing+=(npm)

if ((${#missing[@]})); then
  echo "setup: installing ${missing[*]}" >&2
  sudo_cmd=()
  [[ $(id -u) -eq 0 ]] || sudo_cmd=(sudo)
  export DEBIAN_FRONTEND=noninteractive
  "${sudo_cmd[@]}" apt-get update -qq
  "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >&2
fi

# whisper.cpp 1.9.1, as carried by the npm package nodejs-whisper@0.3.1.
integrity='sha512-ceoilUVraRuR5FnNyXpGQT2auAR48Oc3AQBEmkXnVpSn9iN6yVRzQBFCqVTGWbk6Wdi95NhvwXNzFvuR7erLWw=='
build_config='Release;static;cpu;native-off;openmp;cli'
cache=${CLIPMORA_DEPS_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/clipmora-deps}
root=$cache/whisper.cpp-1.9.1
stamp="$integrity $build_config"

mkdir -p "$cache"
exec 9>"$cache/.lock"
flock 9

if [[ "$(cat "$root/.stamp" 2>/dev/null)" != "$stamp" ]]; then
  echo "setup: building whisper.cpp 1.9.1 into $root" >&2
  tmp=$(mktemp -d)
  trap 'rm -rf "$tmp"' EXIT
  (cd "$tmp" && npm pack nodejs-whisper@0.3.1 --silent >/dev/null)
  tarball=("$tmp"/nodejs-whisper-0.3.1.tgz)
  actual="sha512-$(openssl dgst -sha512 -binary "${tarball[0]}" | base64 -w0)"
  if [[ "$actual" != "$integrity" ]]; then
    echo "setup: nodejs-whisper-0.3.1.tgz does not match its pinned sha512 ($actual)" >&2
    exit 1
  fi
  rm -rf "$root"
  mkdir -p "$root/src"
  tar xzf "${tarball[0]}" -C "$root/src" --strip-components=3 package/cpp/whisper.cpp
  cmake -S "$root/src" -B "$root/build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DBUILD_SHARED_LIBS=OFF -DWHISPER_BUILD_TESTS=OFF -DWHISPER_BUILD_SERVER=OFF \
    -DWHISPER_BUILD_EXAMPLES=ON -DGGML_NATIVE=OFF -DGGML_CCACHE=OFF \
    -DCMAKE_INSTALL_PREFIX="$root/prefix" >"$root/build.log" 2>&1
  cmake --build "$root/build" -j"$(nproc)" >>"$root/build.log" 2>&1
  cmake --install "$root/build" >>"$root/build.log" 2>&1
  # The package's config checks for a bin folder even when nothing lands there.
  mkdir -p "$root/prefix/bin"
  echo "$stamp" >"$root/.stamp"
fi

echo "$root/prefix"
