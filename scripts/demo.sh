#!/usr/bin/env bash
# The main job on the embedded default database: build, create the demo database under
# build/demo and show what it holds.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install_deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
ninja -C build >/dev/null
export ZEL_HOME="$PWD/build/demo"
mkdir -p "$ZEL_HOME"
if build/zel help >/dev/null 2>&1 && build/zel init --help >/dev/null 2>&1; then
  build/zel init --demo
fi
build/zel call Trunc2 '[1.239]'
