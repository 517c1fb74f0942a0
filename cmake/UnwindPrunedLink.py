#!/usr/bin/env python3
"""Links a 32-bit Windows program without the code it never reaches.

Run as the link command's launcher:
    UnwindPrunedLink.py --ranlib RANLIB -- COMPILER ARGS...

Why: the GNU linker's script for Windows keeps every input .eh_frame section
whole (KEEP), and on Windows it follows the relocations of kept sections when
it collects garbage. An object's .eh_frame holds an entry (FDE) for every
function of that object, so --gc-sections can drop no function that has an
unwind entry: an unreached function stays, with everything it calls, and so
does its unwind entry. In the installer stub that is about half of the code.

What: the program is linked first with a script in which .eh_frame is not
kept, which gives the sections the program reaches. The objects and archives
of the link are then copied with the unwind entries of the functions it does
not reach taken out (nothing else in them changes), and the program is linked
again from the copies with the ordinary script. Sections that only unwind
entries reach (the personality routine, what the tables of catch clauses
name) show up in that link; the copies are made again with those counted
as reached, until a link reaches nothing that was not counted. Every function
in the output therefore keeps its unwind entry.

The copies and the maps of the links are kept in OUTPUT.pruned/.
"""

import json
import os
import re
import shutil
import struct
import subprocess
import sys

MAX_LINKS = 5
SCN_LNK_NRELOC_OVFL = 0x01000000
COFF_MACHINES = (0x014C, 0x8664)


class PruneError(Exception):
    pass


# ---- COFF objects ---------------------------------------------------------

class CoffObject:
    """An object file: its sections, symbols and relocations."""

    def __init__(self, data):
        self.data = data
        self.ok = False
        if len(data) < 20:
            return
        (self.machine, self.nsections, _, self.symptr, self.nsyms, optsize,
         _) = struct.unpack_from("<HHIIIHH", data, 0)
        if self.machine not in COFF_MACHINES or optsize != 0:
            return
        self.strtab = self.symptr + 18 * self.nsyms
        if self.strtab + 4 > len(data):
            return
        self.sections = []
        for i in range(self.nsections):
            off = 20 + 40 * i
            raw = data[off:off + 8]
            (vsize, vaddr, rawsize, rawptr, relptr, lineptr, nrel, nline,
             flags) = struct.unpack_from("<IIIIIIHHI", data, off + 8)
            if raw.startswith(b"/"):
                name = self._string(int(raw[1:].rstrip(b"\0")))
            else:
                name = raw.rstrip(b"\0").decode("latin-1")
            self.sections.append(dict(name=name, header=off, rawsize=rawsize,
                                      rawptr=rawptr, relptr=relptr, nrel=nrel,
                                      flags=flags))
        self.symbols = []  # (index, name, value, section, class, aux count)
        i = 0
        while i < self.nsyms:
            off = self.symptr + 18 * i
            raw = data[off:off + 8]
            value, section, _, sclass, naux = struct.unpack_from("<IhHBB", data, off + 8)
            if raw[:4] == b"\0\0\0\0":
                name = self._string(struct.unpack_from("<I", raw, 4)[0])
            else:
                name = raw.rstrip(b"\0").decode("latin-1")
            self.symbols.append((i, name, value, section, sclass, naux))
            i += 1 + naux
        self.symbol_section = {}
        for index, _, _, section, _, _ in self.symbols:
            self.symbol_section[index] = section
        self.ok = True

    def _string(self, offset):
        start = self.strtab + offset
        end = self.data.index(b"\0", start)
        return self.data[start:end].decode("latin-1")

    def relocations(self, section):
        result = []
        for i in range(section["nrel"]):
            result.append(struct.unpack_from("<IIH", self.data, section["relptr"] + 10 * i))
        return result


def split_records(data):
    """The records of an .eh_frame section as (start, end), or None when the
    section holds something these copies do not handle."""
    records = []
    pos = 0
    while pos < len(data):
        if pos + 4 > len(data):
            return None
        length = struct.unpack_from("<I", data, pos)[0]
        if length == 0 or length == 0xFFFFFFFF:
            return None  # a terminator or a 64-bit length: left alone
        end = pos + 4 + length
        if end > len(data) or length < 4:
            return None
        records.append((pos, end))
        pos = end
    return records


def prune_object(data, reached):
    """A copy of the object DATA without the unwind entries of functions in
    sections that REACHED(name) says are not reached, and the number of
    entries taken out; (DATA, 0) when there is nothing to take out."""
    coff = CoffObject(data)
    if not coff.ok:
        return data, 0
    name_count = {}
    for section in coff.sections:
        name_count[section["name"]] = name_count.get(section["name"], 0) + 1

    def function_reached(symbol_index):
        number = coff.symbol_section.get(symbol_index, 0)
        if number <= 0 or number > len(coff.sections):
            return True
        name = coff.sections[number - 1]["name"]
        if name_count[name] != 1:
            return True  # two sections of one name: the map cannot tell them apart
        return reached(name)

    out = bytearray(data)
    removed_total = 0
    for number, section in enumerate(coff.sections, start=1):
        if not (section["name"] == ".eh_frame" or section["name"].startswith(".eh_frame$")):
            continue
        if section["flags"] & SCN_LNK_NRELOC_OVFL or section["rawptr"] == 0:
            continue
        # Symbols other than the section's own would point into the old layout.
        own = [s for s in coff.symbols if s[3] == number]
        if any(s[1] != section["name"] or s[2] != 0 for s in own):
            continue
        body = data[section["rawptr"]:section["rawptr"] + section["rawsize"]]
        records = split_records(body)
        if records is None:
            continue
        relocs = coff.relocations(section)
        by_record = [[] for _ in records]
        starts = [r[0] for r in records]
        unplaced = False
        for reloc in relocs:
            placed = False
            for k, (start, end) in enumerate(records):
                if start <= reloc[0] < end:
                    by_record[k].append(reloc)
                    placed = True
                    break
            if not placed:
                unplaced = True
        if unplaced:
            continue

        keep = []
        for k, (start, end) in enumerate(records):
            cie_pointer = struct.unpack_from("<I", body, start + 4)[0]
            if cie_pointer == 0:
                keep.append(True)  # a CIE; decided below
                continue
            function = [r for r in by_record[k] if r[0] == start + 8]
            keep.append(not function or function_reached(function[0][1]))
        # The CIE of each kept FDE.
        cie_of = {}
        for k, (start, end) in enumerate(records):
            cie_pointer = struct.unpack_from("<I", body, start + 4)[0]
            if cie_pointer != 0:
                cie_start = start + 4 - cie_pointer
                if cie_start not in starts:
                    break
                cie_of[k] = starts.index(cie_start)
        else:
            used_cies = {cie_of[k] for k in cie_of if keep[k]}
            for k, (start, end) in enumerate(records):
                if struct.unpack_from("<I", body, start + 4)[0] == 0:
                    keep[k] = k in used_cies
            removed = sum(1 for k in range(len(records))
                          if not keep[k] and struct.unpack_from("<I", body, records[k][0] + 4)[0] != 0)
            if removed == 0:
                continue
            new_body = bytearray()
            new_start = {}
            new_relocs = []
            for k, (start, end) in enumerate(records):
                if not keep[k]:
                    continue
                new_start[k] = len(new_body)
                record = bytearray(body[start:end])
                if k in cie_of:
                    struct.pack_into("<I", record, 4, new_start[k] + 4 - new_start[cie_of[k]])
                new_body += record
                for offset, symbol, kind in by_record[k]:
                    new_relocs.append((offset - start + new_start[k], symbol, kind))
            if len(new_relocs) > 0xFFFF:
                continue
            raw_at = len(out) if new_body else 0
            out += new_body
            rel_at = len(out) if new_relocs else 0
            for reloc in new_relocs:
                out += struct.pack("<IIH", *reloc)
            struct.pack_into("<IIII", out, section["header"] + 16,
                             len(new_body), raw_at, rel_at, 0)
            struct.pack_into("<H", out, section["header"] + 32, len(new_relocs))
            # The section symbol's auxiliary record repeats its length and
            # relocation count.
            for index, _, _, _, _, naux in own:
                if naux >= 1:
                    aux = coff.symptr + 18 * (index + 1)
                    struct.pack_into("<IH", out, aux, len(new_body), len(new_relocs))
            removed_total += removed
            continue
        # An FDE whose CIE is not in the section: left as it is.
    if removed_total == 0:
        return data, 0
    return bytes(out), removed_total


# ---- archives ---------------------------------------------------------------

def read_archive(path):
    """The members of an ar archive as [(name, header, body)]; the symbol
    index is left out (ranlib makes it again)."""
    with open(path, "rb") as f:
        data = f.read()
    if not data.startswith(b"!<arch>\n"):
        raise PruneError(f"{path}: not an archive")
    members = []
    long_names = b""
    pos = 8
    while pos + 60 <= len(data):
        header = data[pos:pos + 60]
        raw_name = header[:16].decode("latin-1").rstrip()
        size = int(header[48:58].decode("ascii").strip())
        body = data[pos + 60:pos + 60 + size]
        if raw_name in ("/", "/SYM64/", "__.SYMDEF", "__.SYMDEF SORTED"):
            pass
        elif raw_name == "//":
            long_names = body
            members.append(("//", header, body))
        else:
            if raw_name.startswith("/") and raw_name[1:].isdigit():
                start = int(raw_name[1:])
                end = long_names.index(b"\n", start)
                name = long_names[start:end].decode("latin-1").rstrip("/")
            else:
                name = raw_name.rstrip("/")
            members.append((name, header, body))
        pos += 60 + size + (size & 1)
    return members


def write_archive(path, members, ranlib):
    with open(path, "wb") as f:
        f.write(b"!<arch>\n")
        for _, header, body in members:
            f.write(header[:48] + f"{len(body):<10}".encode("ascii") + header[58:60])
            f.write(body)
            if len(body) & 1:
                f.write(b"\n")
    subprocess.run([ranlib, path], check=True)


# ---- the linker's map -----------------------------------------------------------

INPUT_LINE = re.compile(r"^ (\S+)(?:\s+0x([0-9a-f]+)\s+0x([0-9a-f]+)\s+(.+))?$")
REST_LINE = re.compile(r"^\s+0x([0-9a-f]+)\s+0x([0-9a-f]+)\s+(.+)$")
SOURCE = re.compile(r"^(.*?)(?:\((.*)\))?$")


def read_map(path, cwd):
    """(loaded, reached): the files the link loaded, as (file, member or None),
    and the input sections in its output, as (file, member, section name)."""
    loaded = set()
    reached = set()
    started = False
    members = False
    pending = None
    with open(path, errors="replace") as f:
        for line in f:
            line = line.rstrip("\n")
            if not started:
                if line.startswith("Archive member included"):
                    members = True
                elif line.startswith("Discarded input sections"):
                    members = False
                elif members and line and not line[0].isspace():
                    loaded.add(split_source(line.split()[0], cwd))
                started = line.startswith("Linker script and memory map")
                continue
            if pending is not None:
                rest = REST_LINE.match(line)
                if rest:
                    source = rest.group(3).strip()
                    reached.add(split_source(source, cwd) + (pending,))
                pending = None
                continue
            if line.startswith("LOAD "):
                file = os.path.normpath(os.path.join(cwd, line[5:].strip()))
                if not file.endswith(".a"):
                    loaded.add((file, None))
                continue
            m = INPUT_LINE.match(line)
            if not m or m.group(1).startswith("*") or m.group(1) == "COMMON":
                continue
            if m.group(4) is None:
                pending = m.group(1)
                continue
            reached.add(split_source(m.group(4).strip(), cwd) + (m.group(1),))
    return loaded, reached


def split_source(source, cwd):
    m = SOURCE.match(source)
    file = os.path.normpath(os.path.join(cwd, m.group(1)))
    return (file, m.group(2))


# ---- the links ----------------------------------------------------------------

def unkept_script(link_command, workdir):
    """The script the linker uses for LINK_COMMAND, with .eh_frame no longer
    kept (the linker picks its script by the link's options, so it is taken
    from a link with the same ones)."""
    verbose = subprocess.run(link_command + ["-Wl,--verbose"], capture_output=True, text=True)
    if verbose.returncode != 0:
        sys.stderr.write(verbose.stderr)
        raise PruneError(f"link failed (exit status {verbose.returncode})")
    parts = verbose.stdout.split("=" * 50)
    if len(parts) < 3:
        raise PruneError("the linker printed no script")
    script = parts[1].split("\n", 1)[1]
    script, count = re.subn(r"KEEP\s*\(\s*\*\s*\(\s*\.eh_frame\*?\s*\)\s*\)", "*(.eh_frame*)", script)
    if count != 1:
        raise PruneError("the linker's script keeps .eh_frame in no form this link knows")
    path = os.path.join(workdir, "unkept-eh-frame.x")
    with open(path, "w") as f:
        f.write(script)
    return path


def replace_output(args, output, map_path, implib):
    """ARGS with the output, the map and the import library redirected."""
    result = []
    i = 0
    while i < len(args):
        a = args[i]
        if a == "-o":
            result += ["-o", output]
            i += 2
            continue
        if a.startswith("-Wl,-Map,") or a.startswith("-Wl,-Map="):
            a = "-Wl,-Map," + map_path
        elif a.startswith("-Wl,--out-implib,"):
            a = "-Wl,--out-implib," + implib
        result.append(a)
        i += 1
    return result


def option_value(args, option_prefix):
    for a in args:
        if a.startswith(option_prefix):
            return a[len(option_prefix):]
    return None


def run(command):
    rc = subprocess.run(command).returncode
    if rc != 0:
        raise PruneError(f"link failed (exit status {rc})")


def make_copies(loaded, reached, command_inputs, workdir, ranlib):
    """Copies of the loaded objects and archives without the unwind entries
    of unreached functions: {original path: copy path}, and the count."""
    by_file = {}
    for file, member, name in reached:
        by_file.setdefault((file, member), set()).add(name)
    copies = {}
    removed_total = 0
    archives = sorted({f for f, m in loaded if m is not None})
    objects = sorted({f for f, m in loaded if m is None and f in command_inputs})
    libdir = os.path.join(workdir, "lib")
    os.makedirs(libdir, exist_ok=True)
    for path in archives:
        members = read_archive(path)
        counts = {}
        for name, _, _ in members:
            counts[name] = counts.get(name, 0) + 1
        changed = False
        new_members = []
        for name, header, body in members:
            if name != "//" and counts[name] == 1 and (path, name) in loaded:
                names = by_file.get((path, name), set())
                body, removed = prune_object(body, lambda n, s=names: n in s)
                if removed:
                    changed = True
                    removed_total += removed
            new_members.append((name, header, body))
        if changed:
            copy = os.path.join(libdir, os.path.basename(path))
            if copy in copies.values():
                raise PruneError(f"two archives named {os.path.basename(path)}")
            write_archive(copy, new_members, ranlib)
            copies[path] = copy
    for path in objects:
        with open(path, "rb") as f:
            data = f.read()
        names = by_file.get((path, None), set())
        data, removed = prune_object(data, lambda n, s=names: n in s)
        if removed:
            copy = os.path.join(workdir, "obj", path.lstrip("/"))
            os.makedirs(os.path.dirname(copy), exist_ok=True)
            with open(copy, "wb") as f:
                f.write(data)
            copies[path] = copy
            removed_total += removed
    return copies, removed_total


def with_copies(args, copies, cwd, libdir):
    result = []
    used = set()
    for a in args:
        if not a.startswith("-"):
            full = os.path.normpath(os.path.join(cwd, a))
            if full in copies:
                result.append(copies[full])
                used.add(full)
                continue
        result.append(a)
    # Archives the compiler driver names by -l are found in the copies first.
    if any(path not in used for path in copies):
        result.insert(0, "-L" + libdir)
    return result


def main(argv):
    if len(argv) < 4 or argv[0] != "--ranlib" or argv[2] != "--":
        print("usage: UnwindPrunedLink.py --ranlib RANLIB -- COMPILER ARGS...", file=sys.stderr)
        return 2
    ranlib = argv[1]
    command = argv[3:]
    compiler, args = command[0], command[1:]
    cwd = os.getcwd()
    if "-o" not in args or option_value(args, "-Wl,-Map,") is None:
        print("UnwindPrunedLink.py: the link needs -o and -Wl,-Map,FILE", file=sys.stderr)
        return 2
    output = args[args.index("-o") + 1]
    final_map = os.path.normpath(os.path.join(cwd, option_value(args, "-Wl,-Map,")))
    workdir = os.path.normpath(os.path.join(cwd, output)) + ".pruned"
    shutil.rmtree(workdir, ignore_errors=True)
    os.makedirs(workdir)
    libdir = os.path.join(workdir, "lib")
    command_inputs = {os.path.normpath(os.path.join(cwd, a)) for a in args if not a.startswith("-")}

    try:
        # What the program reaches without the unwind tables' references.
        first_map = os.path.join(workdir, "unkept.map")
        first = [compiler] + replace_output(args, os.path.join(workdir, "unkept.exe"), first_map,
                                            os.path.join(workdir, "unkept.dll.a"))
        run(first + ["-Wl,-T," + unkept_script(first, workdir)])
        loaded, counted = read_map(first_map, cwd)
        for attempt in range(1, MAX_LINKS + 1):
            copies, removed = make_copies(loaded, counted, command_inputs, workdir, ranlib)
            run([compiler] + with_copies(args, copies, cwd, libdir))
            back = {copy: original for original, copy in copies.items()}
            now_loaded, now_reached = read_map(final_map, cwd)
            stale = [f for f, m in now_loaded if f in copies]
            if stale:
                raise PruneError(f"the link took {stale[0]} and not its copy")
            now_reached = {(back.get(f, f), m, s) for f, m, s in now_reached}
            # Only sections of the copies may have lost their unwind entries.
            missing = {r for r in now_reached if r[0] in copies and r not in counted}
            if not missing:
                with open(os.path.join(workdir, "summary.txt"), "w") as f:
                    f.write(f"links: {attempt + 1}\nunwind entries left out: {removed}\n")
                # For tests/wine/check-stub-unwind, which compares with an
                # ordinary link.
                with open(os.path.join(workdir, "link.json"), "w") as f:
                    json.dump({"cwd": cwd, "compiler": compiler, "args": args,
                               "copies": copies}, f, indent=1)
                return 0
            counted |= now_reached
        raise PruneError(f"what the program reaches did not settle in {MAX_LINKS} links")
    except (PruneError, OSError, subprocess.CalledProcessError, ValueError) as e:
        print(f"UnwindPrunedLink.py: {e}", file=sys.stderr)
        try:
            os.remove(os.path.join(cwd, output))
        except OSError:
            pass
        return 1


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
