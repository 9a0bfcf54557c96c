#!/usr/bin/env python3
"""Writes THIRD-PARTY-NOTICES.txt and SOURCE-OFFER.txt for a build of Qt for Windows.

The notices name Qt itself, every part of the Qt source whose qt_attribution.json covers a file
that the build compiled, included or otherwise took in, and the mingw-w64 runtime libraries
that ship beside Qt's DLLs. What the build took in comes from its Ninja files: the inputs of
every target, and each object's dependencies, read from Ninja's log after a build, or worked
out with the preprocessor when the build folder was configured only.

  qt-notices.py --source QTSRC --build BUILD --prefix PREFIX --package 'qt6-base 6.4.2+dfsg-10'
                --out DIR

Qt's build holds more than a program ships (Qt Test, plug-ins for other platforms). Run again on
the notices with the folder a package was staged in, it keeps only what that folder holds:

  qt-notices.py --shipped STAGE PREFIX < THIRD-PARTY-NOTICES.txt > notices-of-the-package.txt
"""

import argparse
import concurrent.futures
import json
import os
import re
import shlex
import subprocess
import sys
from pathlib import Path

SOURCE_SUFFIXES = (".c", ".cc", ".cpp", ".cxx")
GCC_COPYRIGHT = Path("/usr/share/doc/gcc-mingw-w64-base/copyright")
MINGW_COPYRIGHT = Path("/usr/share/doc/mingw-w64-common/copyright")
COMMON_LICENSES = Path("/usr/share/common-licenses")
GCC_DLLS = ["libgcc_s_seh-1.dll", "libstdc++-6.dll"]
WINPTHREADS_DLLS = ["libwinpthread-1.dll"]


def ninja(build, *args):
    return subprocess.run(["ninja", "-C", str(build), *args], check=True,
                          capture_output=True, text=True).stdout


def absolute(build, name):
    return os.path.normpath(name if os.path.isabs(name) else os.path.join(build, name))


def target_of(obj):
    match = re.search(r"CMakeFiles/([^/]+)\.dir/", obj)
    return match.group(1) if match else None


def logged_dependencies(build):
    """{file: {target}} from Ninja's deps log; empty when nothing has been built."""
    used, obj = {}, None
    for line in ninja(build, "-t", "deps").splitlines():
        if line and not line.startswith(" "):
            obj = line.split(":", 1)[0]
        elif line.strip() and obj:
            used.setdefault(absolute(build, line.strip()), set()).add(target_of(obj))
    return used


def dependency_command(entry):
    """The compile command of a compilation database entry, made to list dependencies only."""
    words, kept, skip = shlex.split(entry["command"]), [], False
    for word in words:
        if skip:
            skip = False
        elif word in ("-o", "-MT", "-MF", "-MQ"):
            skip = True
        elif word not in ("-c", "-MD", "-MMD"):
            kept.append(word)
    return kept + ["-M", "-MG"]


def scanned_dependencies(build):
    """{file: {target}} from the preprocessor, for a build folder that was only configured."""
    entries = [e for e in json.loads(ninja(build, "-t", "compdb"))
               if e["file"].endswith(SOURCE_SUFFIXES)]

    def scan(entry):
        result = subprocess.run(dependency_command(entry), cwd=entry["directory"],
                                capture_output=True, text=True)
        if result.returncode != 0:
            return entry, None
        text = result.stdout.replace("\\\n", " ")
        return entry, text.split(":", 1)[1].split() if ":" in text else []

    used, failed = {}, 0
    with concurrent.futures.ThreadPoolExecutor(os.cpu_count() or 2) as pool:
        for entry, files in pool.map(scan, entries):
            if files is None:
                failed += 1  # a source the build generates (moc, rcc): none of it is others'
                continue
            target = target_of(entry.get("output", "")) or target_of(entry["command"])
            for name in files + [entry["file"]]:
                used.setdefault(absolute(entry["directory"], name), set()).add(target)
    print(f"qt-notices: {len(entries)} sources scanned, {failed} not there before a build",
          file=sys.stderr)
    return used


def used_files(build):
    used = logged_dependencies(build) or scanned_dependencies(build)
    for name in ninja(build, "-t", "inputs", "all").splitlines():
        used.setdefault(absolute(build, name), set())
    return {name: targets - {None} for name, targets in used.items()
            if not name.endswith((".cmake", "CMakeLists.txt"))}


def attributions(source):
    for path in sorted(source.rglob("qt_attribution.json")):
        if path.relative_to(source).parts[0] in ("tests", "util", "cmake", "examples"):
            continue
        data = json.loads(path.read_text(encoding="utf-8"), strict=False)
        for entry in data if isinstance(data, list) else [data]:
            yield path.parent, entry


def covered_paths(base, entry):
    names = entry.get("Files") or entry.get("Path")
    if not names:
        return [base]
    names = names.split() if isinstance(names, str) else names
    return [base / name for name in names]


def users(base, entry, used):
    """The targets that took in a file the entry covers; None when no build target did."""
    prefixes = [os.path.normpath(p) for p in covered_paths(base, entry)]
    compiled, included, hit = set(), set(), False
    for name, name_targets in used.items():
        if any(name == p or name.startswith(p + os.sep) for p in prefixes):
            hit = True
            (compiled if name.endswith(SOURCE_SUFFIXES) else included).update(name_targets)
    # A header of a part counts where no source of it was compiled: header-only parts.
    return sorted(compiled or included) if hit else None


def licence_texts(base, entry):
    files = entry.get("LicenseFiles") or ([entry["LicenseFile"]] if entry.get("LicenseFile") else [])
    texts = []
    for name in files:
        path = base / name
        if path.is_file():
            texts.append(path.read_text(encoding="utf-8", errors="replace").strip())
        else:
            texts.append(f"(The licence file {name} is not in Debian's source package; the "
                         f"licence is {entry.get('LicenseId', entry.get('License'))}.)")
    return texts


def section(title, fields, texts):
    out = [title, "=" * len(title)]
    out += [f"{key}: {value}" for key, value in fields if value]
    for text in texts:
        out += ["", text]
    return "\n".join(out) + "\n\n"


def gcc_exception():
    text = GCC_COPYRIGHT.read_text(encoding="utf-8")
    start = text.index("GCC RUNTIME LIBRARY EXCEPTION")
    end = text.index("the license of GCC.", start) + len("the license of GCC.")
    return text[start:end]


def winpthreads_licence():
    """The winpthreads stanzas of Debian's mingw-w64 copyright file, with their licences."""
    paragraphs = MINGW_COPYRIGHT.read_text(encoding="utf-8").split("\n\n")
    chosen, needed = [], []
    for paragraph in paragraphs:
        if paragraph.startswith("Files:") and "winpthreads/" in paragraph.split("Copyright:")[0] \
                and "tests_pthread" not in paragraph:
            chosen.append(paragraph)
            needed.append(re.search(r"^License: (\S+)", paragraph, re.M).group(1))
    for paragraph in paragraphs:
        match = re.match(r"License: (\S+)\n", paragraph)
        if match and match.group(1) in needed and paragraph not in chosen:
            chosen.append(paragraph)
            needed.remove(match.group(1))
    return "\n\n".join(chosen)


def qt_dlls(prefix):
    dlls = sorted(p.name for p in (prefix / "bin").glob("*.dll"))
    plugins = sorted(str(p.relative_to(prefix / "plugins")) for p in
                     (prefix / "plugins").glob("*/*.dll"))
    return dlls + plugins


def notices(args, used):
    version = args.package.split()[1]
    out = ["THIRD-PARTY NOTICES",
           "",
           "Tandrel itself is under the MIT licence (LICENSE.txt). Beside it lie libraries made by",
           "others, under their own licences, listed here with the files they cover. The full",
           "texts of the GNU licences are in LGPL-3.txt and GPL-3.txt; how to get the source of",
           "Qt is in SOURCE-OFFER.txt.",
           "", ""]
    text = "\n".join(out)
    text += section("Qt " + args.qt_version + " (qtbase)", [
        ("Covers", " ".join(qt_dlls(args.prefix))),
        ("Licence", "GNU Lesser General Public License version 3 (LGPL-3.txt), which adds its "
                    "permissions to the GNU General Public License version 3 (GPL-3.txt)"),
        ("Copyright", "(C) The Qt Company Ltd. and other contributors"),
        ("Source", f"Debian source package qt6-base, version {version}; see SOURCE-OFFER.txt"),
    ], [])
    parts = []
    for base, entry in attributions(args.source):
        targets = users(base, entry, used)
        if targets is None:
            continue
        parts.append(entry.get("Id"))
        text += section(entry.get("Name", entry.get("Id")), [
            ("Part of", "Qt " + args.qt_version + ", in the files listed under Qt above"),
            ("Compiled into", ", ".join(targets) or "Qt's build"),
            ("Used", entry.get("QtUsage")),
            ("Version", entry.get("Version")),
            ("Homepage", entry.get("Homepage")),
            ("Copyright", entry.get("Copyright")),
            ("Licence", f"{entry.get('License')} ({entry.get('LicenseId')})"),
        ], licence_texts(base, entry))
    text += section("GCC runtime libraries", [
        ("Covers", " ".join(GCC_DLLS)),
        ("Licence", "GNU General Public License version 3 (GPL-3.txt) with the GCC Runtime "
                    "Library Exception, version 3.1, below"),
        ("Copyright", "(C) Free Software Foundation, Inc."),
    ], [gcc_exception()])
    text += section("winpthreads (mingw-w64)", [
        ("Covers", " ".join(WINPTHREADS_DLLS)),
        ("Licence", "MIT (expat) and BSD, as follows"),
    ], [winpthreads_licence()])
    print(f"qt-notices: {len(parts)} third-party parts in the build: {' '.join(parts)}",
          file=sys.stderr)
    return text


def source_offer(args):
    name, version = args.package.split()
    return f"""WHERE TO GET THE SOURCE OF QT

The Qt libraries and plug-ins beside Tandrel (Qt6*.dll and the DLLs in platforms\\,
styles\\ and imageformats\\) are Qt {args.qt_version}, built without changes from Debian's
source package

    {name} {version}

which is at https://snapshot.debian.org/package/{name}/{version}/ and, while Debian ships it,
through `apt-get source {name}={version}` on Debian 12.

The script that builds it for Windows is tools/build-qt-windows.sh in Tandrel's source
(with cmake/mingw-w64-x86_64.cmake beside it); a copy of both lies in the source\\ folder
next to this file. It configures that source package with the options it lists and builds
it with Debian's mingw-w64 compilers. Rebuild Qt with it, or with changes of your own, and
put your DLLs in place of these: Tandrel loads whichever Qt DLLs lie beside it.

For three years from the day you received this copy, the Tandrel developers will also give
anyone who asks the complete corresponding source of these libraries, for no more than the
cost of passing it on: write to support@pelmora.example.
"""


def shipped_only(text, stage, prefix):
    """The notices with the DLLs and parts that the staged program folder does not hold left out.

    A "Covers:" line keeps the files that lie in stage. A part compiled only into Qt modules
    whose DLL the folder lacks (Qt Test's) goes; a part compiled into anything else (a bundled
    library, Qt's build as a whole) stays, as its users cannot be told from here.
    """
    have = {str(p.relative_to(stage)).replace(os.sep, "/") for p in stage.rglob("*.dll")}
    modules = {p.name[len("Qt6"):-len(".dll")] for p in (prefix / "bin").glob("Qt6*.dll")}
    sections = re.split(r"\n(?=[^\n]+\n=+\n)", text)
    kept = []
    for part in sections:
        into = re.search(r"^Compiled into: (.+)$", part, re.M)
        if into:
            targets = [t.strip() for t in into.group(1).split(",")]
            if all(t in modules and f"Qt6{t}.dll" not in have for t in targets):
                continue
        kept.append(re.sub(r"^Covers: (.+)$",
                           lambda m: "Covers: " + " ".join(n for n in m.group(1).split()
                                                            if n in have),
                           part, flags=re.M))
    return "\n".join(kept)


def main():
    if len(sys.argv) == 4 and sys.argv[1] == "--shipped":
        sys.stdout.write(shipped_only(sys.stdin.read(), Path(sys.argv[2]), Path(sys.argv[3])))
        return
    parser = argparse.ArgumentParser()
    for option in ("source", "build", "prefix", "out"):
        parser.add_argument("--" + option, type=Path, required=True)
    parser.add_argument("--package", required=True, help="source package and version")
    parser.add_argument("--qt-version", required=True)
    args = parser.parse_args()
    args.source, args.build = args.source.resolve(), args.build.resolve()
    used = used_files(args.build)
    args.out.mkdir(parents=True, exist_ok=True)
    (args.out / "THIRD-PARTY-NOTICES.txt").write_text(notices(args, used), encoding="utf-8")
    (args.out / "SOURCE-OFFER.txt").write_text(source_offer(args), encoding="utf-8")


if __name__ == "__main__":
    main()
