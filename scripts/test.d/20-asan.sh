#!/usr/bin/env bash
# The whole test suite again, built with AddressSanitizer + UndefinedBehaviorSanitizer
# (preset asan): any memory error, leak or undefined behaviour fails the test it happens in.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
cd "$root"
cmake --preset asan
cmake --build --preset asan
ctest --preset asan
