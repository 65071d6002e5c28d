#!/usr/bin/env python3
"""Makes the Windows installer from the folder that the zip holds, with Debian's wixl.

    make_msi.py FOLDER VERSION OUT.msi

Every file of FOLDER is installed, per machine, into "QELVO Grouper" in the 64-bit Program
Files folder or the folder that INSTALLDIR names, and nothing else but a Start menu shortcut
to the window, the entry in the installed programs, which Windows Installer writes itself,
and the one registry value that remembers the folder for uninstall, repair and upgrade. The
UpgradeCode never changes: a higher version replaces the installed one, in its folder, and
an older one over a newer is refused. Each program and DLL that carries a version resource
has its version in the File table. OUT.msi appears only when complete.
"""
import hashlib
import os
import struct
import subprocess
import sys
import tempfile
import uuid
from xml.sax.saxutils import quoteattr

UPGRADE_CODE = "D05F56A4-9CCC-477D-BB89-C7BDBA8A220F"  # never change: it ties the versions together
PRODUCT = "QELVO Grouper"
PUBLISHER = "QELVO Grouper team"
WINDOW = "qelvo-grouper.exe"
DOWNGRADE_ADVICE = "Uninstall it first to install this older one."
# Where the installed folder is remembered (64-bit view of HKLM). Windows Installer does not
# set INSTALLDIR back to the folder of the installation (an uninstall under wine took the
# default folder and left the files), so uninstall, repair and upgrade read it back here.
FOLDER_KEY = "Software\\QELVO Grouper"
FOLDER_VALUE = "InstallDir"
FOLDER_COMPONENT_GUID = "431ACF09-9D18-473F-B27C-AF6B2345AC39"  # fixed: the value's component
RT_VERSION = 16


def file_version(path):
    """The file version in a program's or DLL's version resource ("6.4.2.0"), or None when
    it has none. Windows Installer decides by it what an upgrade or repair replaces."""
    with open(path, "rb") as f:
        data = f.read()
    try:
        if data[:2] != b"MZ":
            return None
        pe = struct.unpack_from("<I", data, 0x3C)[0]
        if data[pe:pe + 4] != b"PE\0\0":
            return None
        sections, = struct.unpack_from("<H", data, pe + 6)
        optional_size, = struct.unpack_from("<H", data, pe + 20)
        optional = pe + 24
        magic, = struct.unpack_from("<H", data, optional)
        directories = optional + (112 if magic == 0x20B else 96)
        resources, = struct.unpack_from("<I", data, directories + 2 * 8)  # entry 2: resources
        if resources == 0:
            return None

        def offset(rva):
            for i in range(sections):
                virtual_size, address, raw_size, raw = struct.unpack_from("<IIII", data, optional + optional_size + 40 * i + 8)
                if address <= rva < address + max(virtual_size, raw_size):
                    return raw + rva - address
            raise ValueError(f"address {rva:#x} in no section")

        base = offset(resources)

        def entry(folder, wanted):
            """The target of the entry `wanted` (the first when None) of a resource folder."""
            named, numbered = struct.unpack_from("<HH", data, folder + 12)
            for i in range(named + numbered):
                name, target = struct.unpack_from("<II", data, folder + 16 + 8 * i)
                if wanted is None or name == wanted:
                    return target
            return None

        # The type RT_VERSION, its first name and its first language: one version a file.
        folder = base
        for wanted in (RT_VERSION, None):
            target = entry(folder, wanted)
            if target is None:
                return None
            if not target & 0x80000000:
                raise ValueError("a resource where a folder of resources belongs")
            folder = base + (target & 0x7FFFFFFF)
        target = entry(folder, None)
        if target is None or target & 0x80000000:
            raise ValueError("no version data")
        address, size = struct.unpack_from("<II", data, base + target)
        info = offset(address)
        # VS_VERSIONINFO: three 16-bit lengths and types, the key "VS_VERSION_INFO" in UTF-16
        # with its terminating zero, padding to 32 bits, then VS_FIXEDFILEINFO.
        key = "VS_VERSION_INFO\0".encode("utf-16-le")
        if size < 40 + 16 or data[info + 6:info + 6 + len(key)] != key:
            raise ValueError("a version resource without VS_VERSION_INFO")
        signature, _, high, low = struct.unpack_from("<IIII", data, info + 40)
        if signature != 0xFEEF04BD:
            raise ValueError("a version resource without its fixed part")
        return f"{high >> 16}.{high & 0xFFFF}.{low >> 16}.{low & 0xFFFF}"
    except (struct.error, ValueError) as error:
        sys.exit(f"make_msi: {path}: unreadable resources ({error})")


def ident(prefix, relative):
    """An identifier of the MSI's tables that stays the same for the same path."""
    return prefix + hashlib.sha1(relative.encode("utf-8")).hexdigest()[:32].upper()


def folder_xml(root, relative, depth, component_ids, versions):
    indent = "  " * depth
    lines = []
    here = os.path.join(root, relative)
    entries = sorted(os.listdir(here))
    for name in entries:
        path = os.path.join(here, name)
        rel = os.path.join(relative, name) if relative else name
        if os.path.islink(path) or not (os.path.isfile(path) or os.path.isdir(path)):
            sys.exit(f"make_msi: {path}: neither a file nor a folder")
        if os.path.isfile(path):
            component = ident("cmp", rel)
            component_ids.append(component)
            version = file_version(path)
            if version is not None:
                versions[ident("fil", rel)] = version
            lines.append(f'{indent}<Component Id="{component}" Guid="*" Win64="yes">')
            # Relative to FOLDER, where wixl runs: it does not find files by absolute paths.
            lines.append(f'{indent}  <File Id="{ident("fil", rel)}" KeyPath="yes" Source={quoteattr(rel)}>')
            lines.append(f'{indent}  </File>')
            lines.append(f'{indent}</Component>')
    for name in entries:
        path = os.path.join(here, name)
        rel = os.path.join(relative, name) if relative else name
        if os.path.isdir(path):
            lines.append(f'{indent}<Directory Id="{ident("dir", rel)}" Name={quoteattr(name)}>')
            lines += folder_xml(root, rel, depth + 1, component_ids, versions)
            lines.append(f'{indent}</Directory>')
    return lines


def wxs(folder, version, versions):
    """The WiX source; `versions` gets the version of each File that has one, by its Id."""
    component_ids = []
    files = folder_xml(folder, "", 5, component_ids, versions)
    if not component_ids:
        sys.exit(f"make_msi: {folder} holds no file")
    refs = "\n".join(f'      <ComponentRef Id="{c}"/>' for c in component_ids + ["StartMenuShortcut", "InstallFolder"])
    window_file = ident("fil", WINDOW)
    window = quoteattr(WINDOW)
    # One product code a version: an MSI of a version that is installed finds it installed,
    # where a fresh code would install the same version a second time beside it.
    product_code = str(uuid.uuid5(uuid.UUID(UPGRADE_CODE), version)).upper()
    return f"""<?xml version="1.0" encoding="utf-8"?>
<Wix xmlns="http://schemas.microsoft.com/wix/2006/wi">
  <Product Id="{product_code}" Name="{PRODUCT}" Language="1033" Version="{version}" Manufacturer="{PUBLISHER}"
           UpgradeCode="{UPGRADE_CODE}">
    <Package InstallerVersion="500" Compressed="yes" InstallScope="perMachine"
             Description="{PRODUCT} {version}" Manufacturer="{PUBLISHER}"
             Comments="Assigns mental-health care episodes their QELVO class codes"/>
    <Media Id="1" Cabinet="qelvo.cab" EmbedCab="yes"/>
    <MajorUpgrade DowngradeErrorMessage="A newer version of {PRODUCT} is already installed. {DOWNGRADE_ADVICE}"/>
    <Icon Id="qelvo_grouper.exe" SourceFile={window}/>
    <Property Id="ARPPRODUCTICON" Value="qelvo_grouper.exe"/>
    <!-- One feature: nothing to modify. Repair stays offered: it puts back what is missing. -->
    <Property Id="ARPNOMODIFY" Value="1"/>
    <!-- The folder of the installed version, when there is one: an uninstall, a repair or an
         upgrade works there, not in the default folder. A fresh install takes INSTALLDIR as
         given on the command line. -->
    <Property Id="INSTALLDIR">
      <RegistrySearch Id="InstalledFolder" Root="HKLM" Key="{FOLDER_KEY}" Name="{FOLDER_VALUE}" Type="raw" Win64="yes"/>
    </Property>
    <!-- The uninstall entry's InstallLocation: the folder as resolved by CostFinalize (1000).
         It only sets a property; it runs no code. A number, not After="CostFinalize":
         wixl places an action given by Before or After now here, now at the very start. -->
    <CustomAction Id="InstallLocation" Property="ARPINSTALLLOCATION" Value="[INSTALLDIR]" Impersonate="yes"/>
    <InstallExecuteSequence>
      <Custom Action="InstallLocation" Sequence="1001"/>
    </InstallExecuteSequence>
    <Directory Id="TARGETDIR" Name="SourceDir">
      <Directory Id="ProgramFiles64Folder">
        <Directory Id="INSTALLDIR" Name="{PRODUCT}">
{chr(10).join(files)}
          <Component Id="InstallFolder" Guid="{FOLDER_COMPONENT_GUID}" Win64="yes">
            <RegistryValue Root="HKLM" Key="{FOLDER_KEY}" Name="{FOLDER_VALUE}" Type="string" Value="[INSTALLDIR]"
                           KeyPath="yes"/>
          </Component>
        </Directory>
      </Directory>
      <Directory Id="ProgramMenuFolder">
        <!-- Not advertised: it starts the program as installed, without Windows Installer's
             check of the installation at each start, and has the program's folder as "Start
             in", where the help window finds ruvo.png. The folder is its key path; its
             GUID is fixed, as a component of a file gets its own from the file's path. -->
        <Component Id="StartMenuShortcut" Guid="4CB153F2-DC85-4DFC-8E18-961CF533BC53" Win64="yes">
          <Shortcut Id="StartMenuShortcut" Name="{PRODUCT}" Description="Groups QELVO episode files"
                    Target="[#{window_file}]" WorkingDirectory="INSTALLDIR" Icon="qelvo_grouper.exe" IconIndex="0"/>
        </Component>
      </Directory>
    </Directory>
    <Feature Id="Complete" Level="1">
{refs}
    </Feature>
  </Product>
</Wix>
"""


def run(command, where, partial, out):
    """Runs one step of the build; stops with the tool's own reason when it fails."""
    result = subprocess.run(command, cwd=where, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True,
                            check=False)
    if result.returncode != 0 or not os.path.isfile(partial):
        sys.stderr.write(result.stdout)
        sys.exit(f"make_msi: {command[0]} could not make {os.path.basename(out)} (status {result.returncode})")


def main():
    if len(sys.argv) != 4:
        sys.exit("usage: make_msi.py FOLDER VERSION OUT.msi")
    folder, version, out = sys.argv[1:]
    folder = os.path.abspath(folder)
    parts = version.split(".")
    # Windows Installer compares the first three fields, each at most 255, 255, 65535.
    if not (1 <= len(parts) <= 4 and all(p.isdigit() for p in parts) and int(parts[0]) <= 255
            and (len(parts) < 2 or int(parts[1]) <= 255) and (len(parts) < 3 or int(parts[2]) <= 65535)):
        sys.exit(f"make_msi: {version}: not a version Windows Installer takes (at most 255.255.65535)")
    if not os.path.isfile(os.path.join(folder, WINDOW)):
        sys.exit(f"make_msi: {folder} holds no {WINDOW}")
    target_folder = os.path.dirname(os.path.abspath(out))
    with tempfile.TemporaryDirectory(dir=target_folder, prefix=".msi.") as work:
        source = os.path.join(work, "qelvo-grouper.wxs")
        versions = {}
        with open(source, "w", encoding="utf-8") as f:
            f.write(wxs(folder, version, versions))
        partial = os.path.join(work, "out.msi")
        run(["wixl", "--arch", "x64", "--output", partial, source], folder, partial, out)
        # wixl leaves the File table's versions empty: without them Windows Installer takes
        # the programs and DLLs for unversioned files, and inventories show no version.
        if versions:
            updates = [["-q", f"UPDATE `File` SET `Version` = '{v}' WHERE `File` = '{f}'"] for f, v in versions.items()]
            run(["msibuild", partial] + [word for update in updates for word in update], work, partial, out)
        os.replace(partial, out)


if __name__ == "__main__":
    main()
