#!/usr/bin/env bash
# Builds TarvikValidate and runs every test (unit and end-to-end). Installs what the tests need and
# is missing, and nothing else: what building them takes (scripts/install-deps.sh --tests, from
# debian/control), strace, with which the end-to-end suite injects faults, and python3-fusepy, with
# which it mounts a file system of its own where FUSE is at hand. CONTRIBUTING.md says what a run
# costs.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh --tests strace python3-fusepy
cmake --workflow --preset default
