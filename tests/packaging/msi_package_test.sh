#!/usr/bin/env bash
# The Windows installer as IT pushes it, in a fresh wine prefix: it holds exactly the zip's
# files, each program and DLL with the version of its version resource; a silent install
# puts them in "C:\Program Files\QELVO Grouper", with a Start menu shortcut and one entry in
# the installed programs; the installed qelvo-group.exe groups the example exactly as the
# Linux build does, and the installed window runs; a higher version (made here from the same
# files) replaces the installation, an older one over it is refused; a silent uninstall
# leaves nothing. Then the same in a folder the administrator chooses (INSTALLDIR), with a
# repair that puts back deleted files, and an upgrade that stays in that folder. Also: a
# failed MSI build leaves no file.
#
#   msi_package_test.sh PACKAGE.msi PACKAGE.zip SCREENSHOT-DRIVER.exe REFERENCE-qelvo-group INPUT.csv
set -euo pipefail
[ $# -eq 5 ] || {
  echo "usage: msi_package_test.sh PACKAGE.msi PACKAGE.zip SCREENSHOT-DRIVER.exe REFERENCE-qelvo-group INPUT.csv" >&2
  exit 2
}
msi="$(realpath "$1")" zip="$(realpath "$2")" driver="$(realpath "$3")" reference="$(realpath "$4")"
input="$(realpath "$5")"
here="$(cd "$(dirname "$0")" && pwd)"
make_msi="$here/../../packaging/windows/make_msi.py"
scratch="$(mktemp -d)"
trap 'WINEPREFIX="$scratch/prefix" wineserver -k 2>/dev/null || true; rm -rf "$scratch"' EXIT
fail() { echo "msi package: $*" >&2; exit 1; }
product="QELVO Grouper"
version="$(basename "$msi" .msi | sed -n 's/^qelvo-grouper-\([0-9.]*\)-win64$/\1/p')"
[ -n "$version" ] || fail "$(basename "$msi") is not named qelvo-grouper-<version>-win64.msi"

# The same files as the zip, byte for byte, and no other.
mkdir "$scratch/unpacked" "$scratch/extracted"
(cd "$scratch/unpacked" && cmake -E tar xf "$zip")
folder="$scratch/unpacked/$(basename "$zip" .zip)"
(cd "$scratch/extracted" && msiextract "$msi" >/dev/null)
extracted="$scratch/extracted/$product"  # msiextract leaves out the Program Files folder
[ -d "$extracted" ] || fail "the MSI does not install into a folder \"$product\""
(cd "$folder" && find . -type f | sort) >"$scratch/zip-files"
(cd "$extracted" && find . -type f | sort) >"$scratch/msi-files"
diff -u "$scratch/zip-files" "$scratch/msi-files" >&2 || fail "the MSI's files differ from the zip's (- zip, + MSI)"
diff -r "$folder" "$extracted" >/dev/null || fail "a file in the MSI differs from the zip's"
echo "msi package: holds the zip's $(wc -l <"$scratch/zip-files") files"
# The File table gives each program and DLL the file version of its version resource (read
# here with wrestool: VS_FIXEDFILEINFO after the 40 bytes of header and key), and no version
# to any other file.
msiinfo export "$msi" File | tail -n +4 | awk -F'\t' '{ name = $3; sub(/.*\|/, "", name); print name "\t" $5 }' \
  | sort >"$scratch/table-versions"
while IFS= read -r file; do
  version_resource=""
  case "$file" in
    *.exe | *.dll) version_resource="$(wrestool -l --type=16 "$folder/$file" | head -n 1 | cut -d' ' -f1-3)" ;;
  esac
  file_version=""
  if [ -n "$version_resource" ]; then
    # shellcheck disable=SC2086  # the resource's --type, --name and --language options
    wrestool -x --raw $version_resource "$folder/$file" >"$scratch/version-resource"
    [ "$(od -An -tx4 -j 40 -N 4 "$scratch/version-resource" | tr -d ' ')" = feef04bd ] \
      || fail "$file: no fixed part in its version resource"
    file_version="$(od -An -tu2 -j 48 -N 8 "$scratch/version-resource" | awk '{ print $2 "." $1 "." $4 "." $3 }')"
  fi
  printf '%s\t%s\n' "$(basename "$file")" "$file_version"
done < <(cd "$folder" && find . -type f -printf '%P\n') | sort >"$scratch/resource-versions"
diff -u "$scratch/resource-versions" "$scratch/table-versions" >&2 \
  || fail "the File table's versions differ from the files' version resources (- resources, + MSI)"
for program in qelvo-grouper.exe qelvo-group.exe qelvo-grouper-batch.exe; do
  grep -qxF "$program	$version.0" "$scratch/table-versions" || fail "$program has not version $version.0 in the File table"
done
echo "msi package: $(awk -F'\t' '$2 != ""' "$scratch/table-versions" | wc -l) programs and DLLs with their versions"
# The shortcut, with the icon of the window's program.
shortcut_rows="$(msiinfo export "$msi" Shortcut | awk -F'\t' '$3 == "QELVO Grouper" && $9 == "qelvo_grouper.exe"')"
[ -n "$shortcut_rows" ] || fail "no Start menu shortcut \"$product\" with the program's icon in the MSI"
# Exporting a table of binaries writes them into a folder of the table's name: in $scratch.
(cd "$scratch" && msiinfo export "$msi" Icon >/dev/null)
cmp -s "$scratch/Icon/Icon.qelvo_grouper.exe" "$folder/qelvo-grouper.exe" || fail "the shortcut's icon is not the window's"

export WINEPREFIX="$scratch/prefix" WINEDEBUG=-all
# winemenubuilder would copy the Start menu shortcut into this machine's own menus.
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
unset DISPLAY WAYLAND_DISPLAY
wineboot --init >/dev/null 2>&1
programs="$WINEPREFIX/drive_c/Program Files"
installed="$programs/$product"
msiexec() { wine msiexec "$@" </dev/null >/dev/null 2>&1; }
# The installed programs' entries for the product: "<version> <publisher>", one line each.
entries() {
  wine reg query 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall' /s 2>/dev/null | tr -d '\r' \
    | awk -v p="$product" '
    /^HKEY_/ { if (name == p) print version " " publisher; name = version = publisher = "" }
    $1 == "DisplayName" { sub(/^ *DisplayName +REG_SZ +/, ""); name = $0 }
    $1 == "DisplayVersion" { version = $3 }
    $1 == "Publisher" { sub(/^ *Publisher +REG_SZ +/, ""); publisher = $0 }
    END { if (name == p) print version " " publisher }'
}
# The entry's InstallLocation, without a final backslash.
install_location() {
  wine reg query 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall' /s 2>/dev/null | tr -d '\r' \
    | awk -v p="$product" '
    /^HKEY_/ { if (name == p) print location; name = location = "" }
    $1 == "DisplayName" { sub(/^ *DisplayName +REG_SZ +/, ""); name = $0 }
    $1 == "InstallLocation" { sub(/^ *InstallLocation +REG_SZ +/, ""); sub(/\\$/, ""); location = $0 }
    END { if (name == p) print location }'
}
# The ProductCode, as the name of the entry's key.
product_code() {
  wine reg query 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall' /s 2>/dev/null | tr -d '\r' \
    | awk -v p="$product" '
    /^HKEY_/ { if (name == p) print code; name = ""; code = $0; sub(/.*\\/, "", code) }
    $1 == "DisplayName" { sub(/^ *DisplayName +REG_SZ +/, ""); name = $0 }
    END { if (name == p) print code }'
}
# The folder the installer remembers in the registry, without a final backslash; nothing
# when the key is not there.
remembered_folder() {
  wine reg query 'HKLM\Software\QELVO Grouper' 2>/dev/null | tr -d '\r' \
    | awk '$1 == "InstallDir" { sub(/^ *InstallDir +REG_SZ +/, ""); sub(/\\$/, ""); print }'
}
remembered_key() { wine reg query 'HKLM\Software\QELVO Grouper' >/dev/null 2>&1; }
# Windows puts a per-machine shortcut in the common Start menu; wine 8 in the user's.
shortcuts() {
  find "$WINEPREFIX/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs" \
       "$WINEPREFIX/drive_c/users/$(id -un)/AppData/Roaming/Microsoft/Windows/Start Menu/Programs" \
       -maxdepth 1 -name "$product.lnk" 2>/dev/null || true
}

msiexec /i "$(winepath -w "$msi")" /qn || fail "msiexec /i /qn failed"
(cd "$installed" && find . -type f | sort) >"$scratch/installed-files"
diff -u "$scratch/zip-files" "$scratch/installed-files" >&2 || fail "the installed files differ from the zip's"
[ "$(entries)" = "$version QELVO Grouper team" ] \
  || fail "the installed programs do not hold one entry \"$product\" $version by QELVO Grouper team: $(entries)"
[ "$(shortcuts | wc -l)" -eq 1 ] || fail "no Start menu shortcut \"$product\""
grep -aq 'Program Files\\QELVO Grouper\\qelvo-grouper.exe' "$(shortcuts)" \
  || fail "the shortcut does not start the installed window"
[ "$(install_location)" = 'C:\Program Files\QELVO Grouper' ] || fail "the entry's InstallLocation is \"$(install_location)\""
[ "$(remembered_folder)" = 'C:\Program Files\QELVO Grouper' ] || fail "the folder remembered is \"$(remembered_folder)\""
echo "msi package: installed silently, with its shortcut and its entry"

mkdir "$scratch/out" "$scratch/reference"
wine "$installed/qelvo-group.exe" -o "$(winepath -w "$scratch/out")" "$(winepath -w "$input")" </dev/null \
  >/dev/null 2>"$scratch/group.err" || { cat "$scratch/group.err" >&2; fail "the installed qelvo-group.exe failed"; }
"$reference" -o "$scratch/reference" "$input" 2>/dev/null
grouped="$(basename "$input" .csv)_grouped.csv"
cmp "$scratch/out/$grouped" "$scratch/reference/$grouped" || fail "the installed qelvo-group.exe groups differently"
echo "msi package: the installed qelvo-group.exe grouped $(basename "$input") as the Linux build does"

# The window, as installed, on a display: in a prefix of its own, which has never run
# without one. The driver and Qt's test library sit beside it only for this run.
cp "$driver" "$(dirname "$driver")/Qt6Test.dll" "$installed/"
WINEPREFIX="$scratch/display-prefix" WINEDLLOVERRIDES="mscoree,mshtml=" \
  bash "$here/../gui/windows_window_smoke.sh" "$installed/$(basename "$driver")" "$installed/qelvo-grouper.exe" \
  "$input" "$scratch/screenshot.png" >/dev/null
rm "$installed/$(basename "$driver")" "$installed/Qt6Test.dll"
echo "msi package: the installed window runs"

# A higher version replaces this one: one folder, one entry.
IFS=. read -r major minor patch <<<"$version"
higher="$major.$minor.$((patch + 1))"
python3 "$make_msi" "$folder" "$higher" "$scratch/higher.msi"
msiexec /i "$(winepath -w "$scratch/higher.msi")" /qn || fail "installing $higher over $version failed"
[ "$(entries)" = "$higher QELVO Grouper team" ] || fail "after the upgrade the entries are: $(entries)"
[ "$(find "$programs" -maxdepth 1 -iname '*qelvo*' | wc -l)" -eq 1 ] || fail "more than one program folder"
(cd "$installed" && find . -type f | sort) | cmp -s - "$scratch/zip-files" || fail "the upgrade left other files"
# ... and the older one is refused over it, leaving it as it is.
if msiexec /i "$(winepath -w "$msi")" /qn /l*v "$(winepath -w "$scratch/older.log")"; then
  fail "$version installed over $higher"
fi
grep -aq '^Property(S): WIX_DOWNGRADE_DETECTED = {' "$scratch/older.log" \
  || fail "the older version was not refused as older"
[ "$(entries)" = "$higher QELVO Grouper team" ] || fail "the refused older version changed the entries: $(entries)"
echo "msi package: $higher replaced $version; $version over $higher was refused"

msiexec /x "$(winepath -w "$scratch/higher.msi")" /qn || fail "msiexec /x /qn failed"
[ ! -e "$installed" ] || fail "the uninstall left $(cd "$installed" && find . | head -n 5 | tr '\n' ' ')"
[ -z "$(shortcuts)" ] || fail "the uninstall left the shortcut"
[ -z "$(entries)" ] || fail "the uninstall left the entry: $(entries)"
! remembered_key || fail "the uninstall left the registry key HKLM\\Software\\$product"
echo "msi package: uninstalled silently, nothing left"

# An administrator's own folder: installed there, repaired there, upgraded there, and gone
# with the uninstall, though none of these but the first is told the folder.
chosen='C:\Apps\QELVO Grouper'
chosen_unix="$WINEPREFIX/drive_c/Apps/QELVO Grouper"
msiexec /i "$(winepath -w "$msi")" INSTALLDIR="$chosen" /qn || fail "msiexec /i INSTALLDIR=\"$chosen\" /qn failed"
[ ! -e "$installed" ] || fail "INSTALLDIR=\"$chosen\" installed into $installed too"
diff -r "$folder" "$chosen_unix" >&2 || fail "the files in $chosen differ from the zip's"
[ "$(remembered_folder)" = "$chosen" ] || fail "the folder remembered is \"$(remembered_folder)\", not $chosen"
[ "$(install_location)" = "$chosen" ] || fail "the entry's InstallLocation is \"$(install_location)\", not $chosen"
grep -aqF "$chosen\\qelvo-grouper.exe" "$(shortcuts)" || fail "the shortcut does not start the window in $chosen"
echo "msi package: installed into $chosen, remembered there"

# Repair from the command line puts back deleted programs, DLLs and the shortcut, in place.
rm "$chosen_unix/qelvo-group.exe" "$chosen_unix/platforms/qwindows.dll" "$(shortcuts)"
msiexec /i "$(winepath -w "$msi")" REINSTALL=ALL REINSTALLMODE=omus /qn || fail "the repair failed"
diff -r "$folder" "$chosen_unix" >&2 || fail "the repair did not restore the files in $chosen"
[ "$(shortcuts | wc -l)" -eq 1 ] || fail "the repair did not restore the shortcut"
wine "$chosen_unix/qelvo-group.exe" --self-test </dev/null >"$scratch/self-test.out" 2>&1 \
  || { cat "$scratch/self-test.out" >&2; fail "the repaired qelvo-group.exe --self-test failed"; }
echo "msi package: the repair put back a deleted program, DLL and shortcut"

# The upgrade stays in the chosen folder.
msiexec /i "$(winepath -w "$scratch/higher.msi")" /qn || fail "installing $higher over $version in $chosen failed"
[ "$(entries)" = "$higher QELVO Grouper team" ] || fail "after the upgrade in $chosen the entries are: $(entries)"
[ ! -e "$installed" ] || fail "the upgrade installed into $installed, not $chosen"
diff -r "$folder" "$chosen_unix" >&2 || fail "after the upgrade the files in $chosen differ from the zip's"
[ "$(install_location)" = "$chosen" ] || fail "after the upgrade InstallLocation is \"$(install_location)\""
echo "msi package: $higher replaced $version in $chosen"

# This time by its ProductCode, as an administrator finds it in the entry.
code="$(product_code)"
[[ "$code" =~ ^\{[0-9A-F-]{36}\}$ ]] || fail "no ProductCode in the entry: \"$code\""
msiexec /x "$code" /qn || fail "msiexec /x $code /qn of the installation in $chosen failed"
[ ! -e "$chosen_unix" ] || fail "the uninstall left $(cd "$chosen_unix" && find . | head -n 5 | tr '\n' ' ')"
[ ! -e "$installed" ] || fail "the uninstall made $installed"
[ -z "$(shortcuts)" ] || fail "the uninstall left the shortcut"
[ -z "$(entries)" ] || fail "the uninstall left the entry: $(entries)"
! remembered_key || fail "the uninstall left the registry key HKLM\\Software\\$product"
echo "msi package: uninstalled by its ProductCode from $chosen, nothing left"

# A build that wixl refuses: the reason, and no file where the MSI would be.
mkdir "$scratch/failing-wixl" "$scratch/dist"
# It is called as: wixl --arch x64 --output FILE SOURCE; it leaves a partial FILE behind.
# shellcheck disable=SC2016  # $4 is the fake wixl's own argument
printf '#!/bin/sh\necho "error: a reason of its own" >&2\n: >"$4"\nexit 1\n' \
  >"$scratch/failing-wixl/wixl"
chmod +x "$scratch/failing-wixl/wixl"
if PATH="$scratch/failing-wixl:$PATH" python3 "$make_msi" "$folder" "$version" "$scratch/dist/x.msi" \
     2>"$scratch/failed.err"; then
  fail "make_msi.py succeeded although wixl failed"
fi
grep -q "a reason of its own" "$scratch/failed.err" || fail "a failed build does not pass on wixl's reason"
[ -z "$(ls -A "$scratch/dist")" ] || fail "a failed build left $(ls -A "$scratch/dist")"
echo "msi package: a failed build says why and leaves no file"
