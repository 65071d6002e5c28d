#!/usr/bin/env bash
# Qt for the Windows build: Debian's own qtbase source, of the very version the Linux build
# uses, cross-built with Debian's mingw-w64 compilers as DLLs, with Debian's Qt host tools.
#
#   scripts/setup-windows-qt.sh          # builds once, then only prints the folder
#
# Prints the installed Qt's folder (its CMake prefix) on its last line. The build goes
# into a versioned cache folder outside the clone, keyed by the Qt version and by this
# script, so a later run (or a later clone on the same machine) reuses it at once:
#   $QELVO_CACHE, else /var/cache/qelvo as root, else ~/.cache/qelvo.
# The build takes about 45 minutes on 2 cores; its log is kept beside the cache folder. A
# build that fails or is stopped leaves its work folder (<folder>.work) behind, and the next
# run goes on from where it ended.
set -euo pipefail

qt_version="$(dpkg-query -W -f='${Version}' libqt6core6)"   # e.g. 6.4.2+dfsg-10
qt_upstream="${qt_version%%+*}"
qt_upstream="${qt_upstream%%-*}"
# Comments do not change the recipe, so they do not change the folder either.
recipe_hash="$(grep -v '^[[:space:]]*#' "$0" | sha256sum | cut -c1-12)"
if [ -n "${QELVO_CACHE:-}" ]; then
  cache="$QELVO_CACHE"
elif [ "$(id -u)" -eq 0 ]; then
  cache=/var/cache/qelvo
else
  cache="${XDG_CACHE_HOME:-$HOME/.cache}/qelvo"
fi
prefix="$cache/qt-$qt_upstream-mingw-w64-shared-$recipe_hash"

if [ -f "$prefix/.complete" ]; then
  echo "$prefix"
  exit 0
fi

mkdir -p "$cache"
work="$prefix.work"
mkdir -p "$work"
log="$prefix.log"
echo "setup-windows-qt: building Qt $qt_upstream for mingw-w64 into $prefix (about 40 minutes; log $log)" >&2

# --- the source: apt-get source with a sources list of our own, holding a deb-src entry
# for each deb entry the machine has, so the machine's own apt configuration stays as it is.
apt_dir="$work/apt"
mkdir -p "$apt_dir/sources.list.d" "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial"
: >"$apt_dir/sources.list"
if [ -f /etc/apt/sources.list ]; then
  sed -n 's/^[[:space:]]*deb[[:space:]]/deb-src /p' /etc/apt/sources.list >"$apt_dir/sources.list"
fi
for f in /etc/apt/sources.list.d/*.sources; do
  [ -f "$f" ] || continue
  sed 's/^Types:[[:space:]]*deb[[:space:]]*$/Types: deb-src/' "$f" >"$apt_dir/sources.list.d/$(basename "$f")"
done
for f in /etc/apt/sources.list.d/*.list; do
  [ -f "$f" ] || continue
  sed -n 's/^[[:space:]]*deb[[:space:]]/deb-src /p' "$f" >"$apt_dir/sources.list.d/$(basename "$f")"
done
apt_options=(
  -o "Dir::Etc::SourceList=$apt_dir/sources.list"
  -o "Dir::Etc::SourceParts=$apt_dir/sources.list.d"
  -o "Dir::State::Lists=$apt_dir/lists"
  -o "Dir::Cache=$apt_dir/cache"
  -o "APT::Sandbox::User=$(id -un)"
  -o "Debug::NoLocking=1"
)
source_dir="$work/source"
if [ ! -f "$source_dir/.unpacked" ]; then
  rm -rf "$work/download" "$source_dir"
  mkdir -p "$work/download"
  apt-get "${apt_options[@]}" update -qq >>"$log" 2>&1 || { echo "setup-windows-qt: apt-get update failed; see $log" >&2; exit 1; }
  (cd "$work/download" && apt-get "${apt_options[@]}" source -qq "qt6-base=$qt_version") >>"$log" 2>&1 \
    || { echo "setup-windows-qt: apt-get source qt6-base=$qt_version failed; see $log" >&2; exit 1; }
  unpacked="$(find "$work/download" -maxdepth 1 -type d -name 'qt6-base-*' | head -n1)"
  [ -n "$unpacked" ] || { echo "setup-windows-qt: no qt6-base source folder in $work/download" >&2; exit 1; }
  mv "$unpacked" "$source_dir"
  touch "$source_dir/.unpacked"
  rm -rf "$work/download"
fi

# --- the toolchain: posix thread model (std::thread), no static linking (Qt is DLLs).
cat >"$work/mingw-w64.cmake" <<'EOF'
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)
set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
EOF

# --- configure: Core, Gui, Widgets and Test, with the Windows and offscreen platforms.
# Debian's source leaves out the Windows tablet header (so no tablet events); with OpenGL
# off, dynamic GL goes too, or 6.4's Windows plugin does not compile. Without Direct2D,
# 6.4's Gui leaves out the DirectWrite font database that the Windows plugin links to
# when DirectWrite 3 is on: it goes too (the plugin's default font database is GDI's).
build="$work/build"
cmake -S "$source_dir" -B "$build" -G Ninja \
  --toolchain "$work/mingw-w64.cmake" \
  -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_INSTALL_PREFIX="$prefix" \
  -DBUILD_SHARED_LIBS=ON \
  -DQT_HOST_PATH=/usr \
  -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
  -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF -DQT_BUILD_BENCHMARKS=OFF \
  -DQT_BUILD_MANUAL_TESTS=OFF -DQT_BUILD_TOOLS_WHEN_CROSSCOMPILING=OFF \
  -DFEATURE_sql=OFF -DFEATURE_network=OFF -DFEATURE_dbus=OFF \
  -DFEATURE_opengl=OFF -DFEATURE_dynamicgl=OFF -DFEATURE_vulkan=OFF \
  -DFEATURE_printsupport=OFF -DFEATURE_concurrent=OFF -DFEATURE_xml=OFF \
  -DFEATURE_direct2d=OFF -DFEATURE_directwrite3=OFF -DFEATURE_tabletevent=OFF \
  -DFEATURE_system_zlib=OFF -DFEATURE_system_pcre2=OFF -DFEATURE_system_png=OFF \
  -DFEATURE_system_freetype=OFF -DFEATURE_system_harfbuzz=OFF \
  -DFEATURE_jpeg=OFF -DFEATURE_icu=OFF -DFEATURE_openssl=OFF \
  -DFEATURE_testlib=ON -DFEATURE_widgets=ON \
  >>"$log" 2>&1 || { echo "setup-windows-qt: configuring Qt failed; see $log" >&2; exit 1; }

# --- build and install into a temporary name, then rename: a broken build leaves no
# folder that a later run could take for a finished one.
cmake --build "$build" --parallel "$(nproc)" >>"$log" 2>&1 \
  || { echo "setup-windows-qt: building Qt failed; see $log" >&2; exit 1; }
partial="$prefix.partial"
rm -rf "$partial" "$prefix"
cmake --install "$build" --prefix "$partial" >>"$log" 2>&1 \
  || { echo "setup-windows-qt: installing Qt failed; see $log" >&2; exit 1; }
# The licences of Qt and of what it bundles (freetype, harfbuzz, libpng, pcre2, zlib and
# others), for whoever ships these DLLs.
mkdir -p "$partial/share/doc/qt6-base"
cp -r "$source_dir/LICENSES" "$partial/share/doc/qt6-base/" \
  && cp "$source_dir/debian/copyright" "$partial/share/doc/qt6-base/copyright" \
  || { echo "setup-windows-qt: copying Qt's licences failed; see $log" >&2; exit 1; }
touch "$partial/.complete"
mv "$partial" "$prefix"
rm -rf "$work"
echo "setup-windows-qt: Qt installed in $prefix" >&2
echo "$prefix"
