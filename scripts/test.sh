#!/usr/bin/env bash
# Builds TarvikValidate and runs every test (unit and end-to-end). Installs what the tests need and
# is missing, and nothing else: what building them takes (scripts/install-deps.sh --tests, from
# debian/control), strace, with which the end-to-end suite injects faults, and python3-fusepy, with
# which it mounts a file system of its own where FUSE is at hand. A first run took 12
# minutes, 1¼ of them tests, on an AMD EPYC whose 2 cores other builds shared.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh --tests strace python3-fusepy
cmake --workflow --preset default
