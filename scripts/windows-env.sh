# Sourced by the scripts that build or run the Windows programs under wine: a wine prefix of
# the Windows build's own, which no dialog or display is ever asked for.
# shellcheck shell=bash
qelvo_root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
qelvo_windows_build="${QELVO_WINDOWS_BUILD_DIR:-$qelvo_root/build-windows}"
export WINEPREFIX="$qelvo_windows_build/wine-prefix"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY WAYLAND_DISPLAY

# Creates the prefix once (wine-run.sh looks for the same mark).
qelvo_wine_prefix() {
  if [ ! -f "$WINEPREFIX/.qelvo-prefix-ready" ]; then
    mkdir -p "$WINEPREFIX"
    wineboot --init >/dev/null 2>&1
    wineserver -w
    touch "$WINEPREFIX/.qelvo-prefix-ready"
  fi
}
