#!/usr/bin/env bash
# The main job on the embedded default database: build, create a fresh demo database under
# build/demo, close the demo table order on it and show what was recorded.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install_deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
ninja -C build zel >/dev/null
export ZEL_HOME="$PWD/build/demo"
rm -rf "$ZEL_HOME"
mkdir -p "$ZEL_HOME"
build/zel init --demo
echo "== closing examples/table_order.json"
answer=$(build/zel close examples/table_order.json)
echo "$answer"
sale=$(printf '%s' "$answer" | sed -n 's/.*"result":"\([0-9]\{10\}\)".*/\1/p')
if [ -z "$sale" ]; then
  echo "the closing did not record a sale" >&2
  exit 1
fi
echo "== sale $sale as recorded"
build/zel summary 0001 001 "$sale"
