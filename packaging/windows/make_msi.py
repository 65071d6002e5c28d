#!/usr/bin/env python3
"""Makes the Windows installer from the folder that the zip holds, with Debian's wixl.

    make_msi.py FOLDER VERSION OUT.msi

Every file of FOLDER is installed, per machine, into "QELVO Grouper" in the 64-bit Program
Files folder, and nothing else but a Start menu shortcut to the window and the entry in the
installed programs, which Windows Installer writes itself. The UpgradeCode never changes:
a higher version replaces the installed one, and an older one over a newer is refused.
OUT.msi appears only when complete.
"""
import hashlib
import os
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


def ident(prefix, relative):
    """An identifier of the MSI's tables that stays the same for the same path."""
    return prefix + hashlib.sha1(relative.encode("utf-8")).hexdigest()[:32].upper()


def folder_xml(root, relative, depth, component_ids):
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
            lines += folder_xml(root, rel, depth + 1, component_ids)
            lines.append(f'{indent}</Directory>')
    return lines


def wxs(folder, version):
    component_ids = []
    files = folder_xml(folder, "", 5, component_ids)
    if not component_ids:
        sys.exit(f"make_msi: {folder} holds no file")
    refs = "\n".join(f'      <ComponentRef Id="{c}"/>' for c in component_ids + ["StartMenuShortcut"])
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
    <Property Id="ARPNOMODIFY" Value="1"/>
    <Property Id="ARPNOREPAIR" Value="1"/>
    <Directory Id="TARGETDIR" Name="SourceDir">
      <Directory Id="ProgramFiles64Folder">
        <Directory Id="INSTALLDIR" Name="{PRODUCT}">
{chr(10).join(files)}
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
        with open(source, "w", encoding="utf-8") as f:
            f.write(wxs(folder, version))
        partial = os.path.join(work, "out.msi")
        result = subprocess.run(["wixl", "--arch", "x64", "--output", partial, source], cwd=folder,
                                stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, check=False)
        if result.returncode != 0 or not os.path.isfile(partial):
            sys.stderr.write(result.stdout)
            sys.exit(f"make_msi: wixl could not make {os.path.basename(out)} (status {result.returncode})")
        os.replace(partial, out)


if __name__ == "__main__":
    main()
