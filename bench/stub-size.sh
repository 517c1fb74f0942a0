#!/usr/bin/env bash
# Benchmark (not a test): the size of the 32-bit installer stub that every
# product's Setup.exe carries, with its breakdown by section and by the
# library its code and data come from (from the linker's map). Target: at
# most 300 KB.
#   bench/stub-size.sh [BUILD_DIR]     (default build/win, built if needed)
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$top/build/win}

if [ ! -f "$build/build.ninja" ]; then
  cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$top/cmake/toolchain-mingw32.cmake" >/dev/null
fi
cmake --build "$build" --target SetupStub >/dev/null
stub="$build/SetupStub.exe"
map="$build/SetupStub.map"

bytes=$(stat -c %s "$stub")
echo "installer stub: $stub"
printf 'size: %d bytes (%d KB); target at most 300 KB\n' "$bytes" $(((bytes + 1023) / 1024))
echo
echo "by section (bytes):"
i686-w64-mingw32-objdump -h "$stub" | while read -r index name size _; do
  if [[ $index =~ ^[0-9]+$ ]]; then printf '  %-10s %8d\n' "$name" $((16#$size)); fi
done
echo
echo "by origin, code and data and unwind tables (bytes, largest first):"
python3 - "$map" <<'PY'
import collections, re, sys
sizes = collections.Counter()
members = collections.Counter()
started = False
pending = None
for line in open(sys.argv[1], errors="replace"):
    line = line.rstrip("\n")
    if line.startswith("Linker script and memory map"):
        started = True
    if not started:
        continue
    m = re.match(r"^ (\.\w+)\S*\s+0x[0-9a-f]+\s+0x([0-9a-f]+)\s+(\S+)", line)
    if m:
        section, size, source = m.group(1), int(m.group(2), 16), m.group(3)
    else:
        alone = re.match(r"^ (\.\w+)\S*$", line)
        if alone:
            pending = alone.group(1)
            continue
        rest = re.match(r"^\s+0x[0-9a-f]+\s+0x([0-9a-f]+)\s+(\S+)", line)
        if not (rest and pending):
            pending = None
            continue
        section, size, source = pending, int(rest.group(1), 16), rest.group(2)
        pending = None
    if section not in (".text", ".rdata", ".data", ".eh_frame", ".pdata", ".xdata"):
        continue
    library = re.sub(r".*/", "", source).split("(")[0]
    member = re.search(r"\((.*)\)", source)
    sizes[library] += size
    members[library + ": " + (member.group(1) if member else library)] += size
for name, size in sizes.most_common(12):
    print(f"  {name:<28} {size:>8}")
print("\nlargest members:")
for name, size in members.most_common(15):
    print(f"  {name:<60} {size:>8}")
PY
