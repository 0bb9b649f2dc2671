#!/usr/bin/env bash
# Builds TarvikValidate and runs every test (unit and end-to-end). Installs the build and test
# tools that are missing (scripts/install-deps.sh). A first run took 12 minutes, 1¼ of them tests,
# on an AMD EPYC whose 2 cores other builds shared.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake --workflow --preset default
