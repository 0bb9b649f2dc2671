#!/usr/bin/python3
"""Checks a Windows program's version resource and application manifest with pefile, a PE reader
that shares nothing with the tools that built the program. Prints what it read; exits 1 naming
every difference.

    windows-pe-check.py PROGRAM.exe VERSION COMPANY

Run it with Debian's /usr/bin/python3, which has Debian's python3-pefile.
"""
import sys
import xml.etree.ElementTree as ElementTree

import pefile

WINDOWS_10_AND_11 = "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"
RT_MANIFEST = 24
ASM_V3 = "{urn:schemas-microsoft-com:asm.v3}"
COMPATIBILITY = "{urn:schemas-microsoft-com:compatibility.v1}"


def read_strings(pe):
    """The version resource's string table, its keys and values as text."""
    strings = {}
    for info in getattr(pe, "FileInfo", None) or []:
        for entry in info:
            for table in getattr(entry, "StringTable", []):
                for key, value in table.entries.items():
                    strings[key.decode()] = value.decode()
    return strings


def read_fixed_version(pe):
    """FILEVERSION and PRODUCTVERSION of the fixed part, each as "a.b.c.d"."""
    fixed = pe.VS_FIXEDFILEINFO[0]

    def dotted(most, least):
        return f"{most >> 16}.{most & 0xFFFF}.{least >> 16}.{least & 0xFFFF}"

    return (dotted(fixed.FileVersionMS, fixed.FileVersionLS),
            dotted(fixed.ProductVersionMS, fixed.ProductVersionLS))


def read_manifests(pe):
    """Every RT_MANIFEST resource as (id, text)."""
    manifests = []
    for kind in pe.DIRECTORY_ENTRY_RESOURCE.entries:
        if kind.id != RT_MANIFEST:
            continue
        for name in kind.directory.entries:
            for language in name.directory.entries:
                data = language.data.struct
                raw = pe.get_data(data.OffsetToData, data.Size)
                manifests.append((name.id, raw.decode("utf-8")))
    return manifests


def check(path, version, company):
    pe = pefile.PE(path)
    problems = []
    strings = read_strings(pe)
    for key, value in sorted(strings.items()):
        print(f"{key}: {value}")
    expected = {
        "ProductName": "TarvikValidate",
        "CompanyName": company,
        "FileVersion": version,
        "ProductVersion": version,
    }
    for key, value in expected.items():
        if strings.get(key) != value:
            problems.append(f"{key} is {strings.get(key)!r}, not {value!r}")
    for key in ("FileDescription", "LegalCopyright"):
        if not strings.get(key):
            problems.append(f"{key} is missing or empty")
    if company not in strings.get("LegalCopyright", ""):
        problems.append(f"LegalCopyright does not name {company!r}")
    if hasattr(pe, "VS_FIXEDFILEINFO"):
        fixed = read_fixed_version(pe)
        print(f"FILEVERSION {fixed[0]}, PRODUCTVERSION {fixed[1]}")
        for name, value in zip(("FILEVERSION", "PRODUCTVERSION"), fixed):
            if value != version + ".0":
                problems.append(f"{name} is {value}, not {version}.0")
    else:
        problems.append("no fixed version information")

    manifests = read_manifests(pe) if hasattr(pe, "DIRECTORY_ENTRY_RESOURCE") else []
    if [ident for ident, _ in manifests] != [1]:
        problems.append(f"manifest resources {[ident for ident, _ in manifests]}, not one of id 1")
    for _, text in manifests[:1]:
        # Windows refuses to start a program whose manifest is not well-formed XML.
        try:
            root = ElementTree.fromstring(text)
        except ElementTree.ParseError as error:
            problems.append(f"the manifest is not well-formed: {error}")
            break
        levels = [element.get("level")
                  for element in root.iter(ASM_V3 + "requestedExecutionLevel")]
        print(f"requestedExecutionLevel: {' '.join(levels)}")
        if levels != ["asInvoker"]:
            problems.append("the manifest does not request asInvoker alone")
        supported = [element.get("Id") for element in root.iter(COMPATIBILITY + "supportedOS")]
        print(f"supportedOS: {' '.join(supported)}")
        if WINDOWS_10_AND_11 not in supported:
            problems.append("the manifest does not declare Windows 10 and 11")
    for problem in problems:
        print(f"{path}: {problem}", file=sys.stderr)
    return not problems


if __name__ == "__main__":
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    sys.exit(0 if check(*sys.argv[1:]) else 1)
