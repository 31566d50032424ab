#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the demo need, when they are missing.
set -euo pipefail
packages=(g++ cmake ninja-build pkg-config ccache libsqlite3-dev libpq-dev postgresql nlohmann-json3-dev
          libcurl4-openssl-dev libpugixml-dev libcpp-httplib-dev libssl-dev openssl
          clang libclang-rt-14-dev libgtest-dev libgmock-dev libbenchmark-dev
          libgoogle-perftools-dev libexpat1-dev)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  echo "installing: ${missing[*]}"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}" >/dev/null
fi
