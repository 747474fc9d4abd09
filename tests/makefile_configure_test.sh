#!/usr/bin/env bash
# make build configures CMake only for a new build folder or new CMAKE_FLAGS:
# a package check that runs again because dpkg's status changed must not
# configure again. Runs `make -n` (nothing is built) on a build folder that
# looks configured, with a status file of its own.
# Usage: tests/makefile_configure_test.sh SOURCE_DIR
set -euo pipefail
source_dir="$1"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
build="$tmp/build"
mkdir -p "$build"
# As after a run: the stamps newer than the status file and the build
# folder.
touch -d '-1 hour' "$tmp/status" "$build/build.ninja"
: > "$build/.configured-flags"
touch "$build/.deps-checked"

# Run from `make test CMAKE_FLAGS=...`, the outer make's variables reach this
# make through MAKEFLAGS and the environment.
unset MAKEFLAGS MFLAGS MAKELEVEL CMAKE_FLAGS BUILD_DIR JOBS
dry_run() { make -n -C "$source_dir" build BUILD_DIR="$build" DPKG_STATUS="$tmp/status" 2>&1; }
fail() { echo "$1"; echo "--- make -n said:"; echo "$2"; exit 1; }

said=$(dry_run)
if grep -q 'install-deps.sh' <<<"$said"; then fail "the package check ran although nothing changed" "$said"; fi
if grep -q 'cmake -S' <<<"$said"; then fail "configured an unchanged build folder" "$said"; fi

touch -d '+1 minute' "$tmp/status"  # packages installed or removed
said=$(dry_run)
grep -q 'install-deps.sh' <<<"$said" || fail "the package check did not run after the packages changed" "$said"
if grep -q 'cmake -S' <<<"$said"; then fail "configured again because the packages changed" "$said"; fi

said=$(make -n -C "$source_dir" build BUILD_DIR="$build" DPKG_STATUS="$tmp/status" CMAKE_FLAGS=-DKORVANE_WERROR=ON 2>&1)
grep -q 'cmake -S.*-DKORVANE_WERROR=ON' <<<"$said" || fail "new CMAKE_FLAGS did not configure" "$said"

rm "$build/build.ninja"
said=$(dry_run)
grep -q 'cmake -S' <<<"$said" || fail "a build folder without build.ninja was not configured" "$said"
echo "ok"
