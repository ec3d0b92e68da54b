#!/usr/bin/env bash
# Builds everything and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
source tools/deps.sh
lumetrace_install_deps
cmake --preset default >/dev/null
cmake --build --preset default
ctest --preset default -j2
