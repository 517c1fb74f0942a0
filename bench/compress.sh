#!/usr/bin/env bash
# Benchmark (not a test): the compressed installer beside the peer's solid
# LZMA installer and beside our own uncompressed one, on two products:
#  - the 200 MB tree of bench/install.sh (2,000 files of random bytes,
#    which do not compress), and
#  - a realistic product: the example product, the executables and DLLs of
#    the Windows build (installer stub, example program, test programs) and
#    a text corpus (the Perl library's modules, on every Debian machine).
#
# Prints per product: installer sizes (zpack build, zpack build --store,
# makensis with SetCompressor /SOLID lzma) and their ratios; build time and
# throughput of zpack build (compressing) and of makensis; the median time
# of a silent install under Wine of the compressed and of the uncompressed
# installer and their ratio; the time the installer took to check its
# package's digest and the part of it the run waited for (from its log),
# that part's share of the install, and the
# install of the uncompressed installer with its record hidden (so
# unchecked) beside the checked one; the peak private memory of the
# installs.
# Goals: compressed size at most 1.1x the solid LZMA installer's; the
# incompressible tree at most 1% larger than stored; install of the
# compressed installer at most 1.3x the uncompressed one's; the check at
# most 5% of a silent install of the 200 MB tree; at most 64 MiB private.
#
# The installs run the shipped 32-bit stub where the host runs 32-bit code,
# else the 64-bit test build's (ZS_BENCH_STUB names another stub).
# NSIS installers are 32-bit programs: on a host that runs no 32-bit code
# they are built and measured, not run.
#   bench/compress.sh [RUNS]   (default: 3 interleaved runs of each install)
# ZS_BENCH_PRODUCTS="realistic" (or "tree") measures one product only.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
runs=${1:-3}
jobs=2

if ! command -v makensis >/dev/null; then
  echo "bench: installing Debian's nsis for makensis"
  sudo_cmd=(); [ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)
  "${sudo_cmd[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends nsis >/dev/null \
    || echo "bench: nsis cannot be installed; the LZMA figures are left out" >&2
fi
have_nsis=0
command -v makensis >/dev/null && have_nsis=1

build_dir() {  # dir, cmake args...
  local dir=$1; shift
  cmake -S "$top" -B "$dir" -G Ninja "$@" >/dev/null
}
echo "building the packer and the installer stub ..."
# ZS_BENCH_ZPACK and ZS_BENCH_STUB name a packer and a stub built already.
zpack=${ZS_BENCH_ZPACK:-}
if [ -z "$zpack" ]; then
  build_dir "$top/build/bench" -DCMAKE_BUILD_TYPE=Release -DZS_SANITIZE=OFF -DZS_BUILD_TESTS=OFF \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++
  cmake --build "$top/build/bench" --target zpack -j $jobs >/dev/null
  zpack="$top/build/bench/zpack"
fi
# The 64-bit test build has the test programs and DLLs that stand in for a
# product's binaries (all of it is built, so that the realistic product is
# the same on every machine), and the stub the installs run on a host that
# runs no 32-bit code; elsewhere they run the shipped 32-bit stub.
winbuild="$top/build/win-x64"
stub=${ZS_BENCH_STUB:-}
if [ -z "$stub" ] || [ ! -d "$winbuild" ]; then
  build_dir "$winbuild" -DCMAKE_BUILD_TYPE=Release -DCMAKE_TOOLCHAIN_FILE="$top/cmake/toolchain-mingw64.cmake"
  cmake --build "$winbuild" -j $jobs >/dev/null
fi
if [ -z "$stub" ]; then
  stub="$winbuild/SetupStub.exe"
  if "$top/tests/wine/host-runs-i386"; then
    build_dir "$top/build/win" -DCMAKE_BUILD_TYPE=Release -DCMAKE_TOOLCHAIN_FILE="$top/cmake/toolchain-mingw32.cmake"
    cmake --build "$top/build/win" --target SetupStub -j $jobs >/dev/null
    stub="$top/build/win/SetupStub.exe"
  fi
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/compress-bench-XXXXXX")
root="$work/wine"
xvfb_pid=
cleanup() {
  [ -d "$root/win64" ] && WINEPREFIX="$root/win64" timeout 30 wineserver -k 2>/dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
cc -O2 -o "$work/peakmem" "$top/bench/peakmem.c"
. "$top/bench/tree.sh"

make_realistic() {  # dir
  local dir=$1
  mkdir -p "$dir/PackageFiles/bin" "$dir/PackageFiles/doc"
  cp -a "$top/examples/hello/PackageFiles/Product/." "$dir/PackageFiles/doc/"
  cp "$stub" "$dir/PackageFiles/bin/"
  find "$winbuild" -maxdepth 1 \( -name '*.exe' -o -name '*.dll' \) -size +20k | sort | head -n 12 |
    while read -r f; do cp "$f" "$dir/PackageFiles/bin/"; done
  local programs
  programs=$(find "$dir/PackageFiles/bin" -type f | wc -l)
  [ "$programs" -ge 12 ] || echo "bench: only $programs programs from $winbuild in the realistic product" >&2
  mkdir -p "$dir/PackageFiles/lib"
  local perl
  perl=$(perl -MConfig -e 'print $Config{privlib}')
  (cd "$perl" && find . -name '*.pm' | sort | head -n 600 | xargs cp --parents -t "$dir/PackageFiles/lib")
}

echo "making a Wine prefix ..."
timeout -k 10 600 "$top/tests/wine/run" --root "$root" win64 cmd /c exit 0
export WINEPREFIX="$root/win64" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree=d;mshtml=d"
# A 64-bit stub runs under Wine's 64-bit loader, in the sampled process
# itself: the 32-bit one would hand it to a process of its own.
stub_machine=$(od -An -tx2 -j "$(od -An -tu4 -j 60 -N4 "$stub" | tr -d ' ')" -N6 "$stub" | awk '{ print $3 }')
wine=(wine)
if [ "$stub_machine" = 8664 ]; then
  export WINELOADER=/usr/lib/wine/wine64; wine=(/usr/lib/wine/wine64)
elif ! "$top/tests/wine/host-runs-i386"; then
  echo "bench: $stub is a 32-bit program and this host runs no 32-bit code" >&2
  exit 1
fi
timeout 60 wineserver -w || true
wineserver -p
display=$((200 + RANDOM % 700))
while [ -e "/tmp/.X$display-lock" ]; do display=$((display + 1)); done
Xvfb ":$display" -screen 0 1024x768x24 >/dev/null 2>&1 &
xvfb_pid=$!
export DISPLAY=":$display"
for _ in $(seq 1 50); do [ -e "/tmp/.X11-unix/X$display" ] && break; sleep 0.1; done
drive_c="$WINEPREFIX/drive_c"

# Seconds a command took (its output goes to OUT).
timed() {  # out command...
  local out=$1 start end; shift
  start=$(date +%s.%N)
  "$@" >"$out" 2>&1
  end=$(date +%s.%N)
  awk -v a="$start" -v b="$end" 'BEGIN { printf "%.2f", b - a }'
}
# One silent install: appends "SECONDS PRIVATE_KB CHECK_MS WAITED_MS" to
# t.NAME: the check's own time and how long the run waited for it (the
# check begins as the process starts and runs while it sets itself up).
install_once() {  # name exe
  local name=$1 exe=$2 start end priv status check waited
  rm -rf "$drive_c/ZBench" "$work/log.txt"
  sync
  start=$(date +%s.%N)
  timeout 900 "$work/peakmem" "${wine[@]}" "$exe" /S "/LOG=Z:$(echo "$work/log.txt" | tr / '\\')" \
    >/dev/null 2>"$work/mem" || true
  end=$(date +%s.%N)
  read -r priv _ status <<<"$(tail -n 1 "$work/mem")"
  [ "$status" = 0 ] || { echo "bench: $name ended with $status" >&2; cat "$work/log.txt" >&2 || true; exit 1; }
  check=$(tr -d '\r' <"$work/log.txt" | sed -n 's/.*Package check: .* \([0-9]*\) ms; waited [0-9]* ms)$/\1/p' | tail -n 1)
  waited=$(tr -d '\r' <"$work/log.txt" | sed -n 's/.*Package check: .* waited \([0-9]*\) ms)$/\1/p' | tail -n 1)
  echo "$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.3f", b - a }') $priv ${check:-0} ${waited:-0}" >>"$work/t.$name"
}
median() {  # name column
  awk -v c="$2" '{ print $c }' "$work/t.$1" | sort -g |
    awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}
maximum() { awk -v c="$2" '{ print $c }' "$work/t.$1" | sort -g | tail -n 1; }
goal() {  # label value goal
  awk -v l="$1" -v r="$2" -v g="$3" 'BEGIN { printf "  %-44s %6.3f   (goal at most %s: %s)\n", l, r, g, (r <= g) ? "met" : "NOT MET" }'
}

# Renames an installer's package record (resource 256/172 becomes 256/173),
# so that the installer finds none and reads its package unchecked, as an
# installer of an earlier packer does: the install without the check.
hide_record() {  # installer
  python3 - "$1" <<'PY'
import struct, sys
data = bytearray(open(sys.argv[1], 'rb').read())
pe = struct.unpack_from('<I', data, 0x3C)[0]
sections = struct.unpack_from('<H', data, pe + 6)[0]
optional = struct.unpack_from('<H', data, pe + 20)[0]
magic = struct.unpack_from('<H', data, pe + 24)[0]
rsrc_rva = struct.unpack_from('<I', data, pe + 24 + (112 if magic == 0x20B else 96) + 16)[0]
table = pe + 24 + optional
def offset(rva):
    for i in range(sections):
        vsize, va, rawsize, raw = struct.unpack_from('<IIII', data, table + 40 * i + 8)
        if va <= rva < va + max(vsize, rawsize):
            return raw + rva - va
    raise SystemExit('no section holds the resources')
base = offset(rsrc_rva)
def entries(directory):
    named, ids = struct.unpack_from('<HH', data, directory + 12)
    for k in range(named + ids):
        yield directory + 16 + 8 * k
for e in entries(base):
    name, target = struct.unpack_from('<II', data, e)
    if name == 256:
        for f in entries(base + (target & 0x7FFFFFFF)):
            if struct.unpack_from('<I', data, f)[0] == 172:
                struct.pack_into('<I', data, f, 173)
open(sys.argv[1], 'wb').write(data)
PY
}

summary=()
for product in ${ZS_BENCH_PRODUCTS:-tree realistic}; do
  echo
  echo "making the $product product ..."
  dir="$work/$product"
  rm -f "$work"/t.*
  if [ $product = tree ]; then
    bench_make_tree "$dir" 2000
  else
    make_realistic "$dir"
  fi
  files=$(find "$dir/PackageFiles" -type f | wc -l)
  payload=$(find "$dir/PackageFiles" -type f -printf '%s\n' | awk '{ s += $1 } END { print s }')
  bench_script "Compress Bench $product" "{0B9C7E41-52D3-4A6F-9E18-7C2D4B5A6E9$([ $product = tree ] && echo 1 || echo 2)}" \
    >"$dir/PackageFiles/SetupScript.xml"

  echo "building the installers ..."
  t_ours=$(timed "$work/zpack.out" "$work/peakmem" "$zpack" build "$dir" -o "$work/ours.exe" --stub "$stub")
  zpack_priv=$(tail -n 1 "$work/zpack.out" | cut -d' ' -f1)
  t_store=$(timed "$work/zpack-store.out" "$zpack" build "$dir" -o "$work/stored.exe" --stub "$stub" --store)
  cp "$work/stored.exe" "$work/unchecked.exe"
  hide_record "$work/unchecked.exe"
  size_ours=$(stat -c %s "$work/ours.exe")
  size_store=$(stat -c %s "$work/stored.exe")
  # The shipped installer carries the 32-bit stub, when it is built.
  size_ours32=
  if [ -f "$top/build/win/SetupStub.exe" ] && [ "$stub_machine" = 8664 ]; then
    "$zpack" build "$dir" -o "$work/ours32.exe" --stub "$top/build/win/SetupStub.exe" >/dev/null 2>&1 \
      && size_ours32=$(stat -c %s "$work/ours32.exe")
  fi
  size_payload=$("$zpack" list --info "$work/ours.exe" | sed -n 's/^stored size\t\([0-9]*\) .*/\1/p')
  nsis_line="  makensis (/SOLID lzma): not available"
  if [ $have_nsis = 1 ]; then
    cat >"$work/bench.nsi" <<NSI
SetCompressor /SOLID lzma
Unicode true
Name "Compress Bench"
OutFile "$work/nsis.exe"
InstallDir "C:\\ZBench\\NSIS"
RequestExecutionLevel admin
SilentInstall silent
Section
  SetOutPath "\$INSTDIR"
  File /r "$dir/PackageFiles/*.*"
SectionEnd
NSI
    t_nsis=$(timed "$work/nsis.out" makensis -V1 "$work/bench.nsi")
    size_nsis=$(stat -c %s "$work/nsis.exe")
  fi

  echo "installing ($runs interleaved runs each) ..."
  for run in $(seq 1 "$runs"); do
    if [ $((run % 2)) = 1 ]; then
      install_once ours "$work/ours.exe"; install_once stored "$work/stored.exe"; install_once unchecked "$work/unchecked.exe"
    else
      install_once unchecked "$work/unchecked.exe"; install_once stored "$work/stored.exe"; install_once ours "$work/ours.exe"
    fi
  done
  rm -rf "$drive_c/ZBench"

  mb=$(awk -v p="$payload" 'BEGIN { printf "%.1f", p / 1e6 }')
  block="$product: $files files, $mb MB"
  block+=$'\n'"$(printf '  %-44s %12d bytes' "zpack build (zstd frames)" "$size_ours")"
  block+=$'\n'"$(printf '  %-44s %12d bytes' "zpack build --store" "$size_store")"
  [ $have_nsis = 1 ] && block+=$'\n'"$(printf '  %-44s %12d bytes' "makensis, SetCompressor /SOLID lzma" "$size_nsis")"
  [ -n "$size_ours32" ] && block+=$'\n'"$(printf '  %-44s %12d bytes' "zpack build, 32-bit stub (as shipped)" "$size_ours32")"
  block+=$'\n'"$(printf '  %-44s %12d bytes' "  of which the compressed package" "$size_payload")"
  [ $have_nsis = 1 ] && block+=$'\n'"$(goal "size: ours / solid LZMA" "$(awk -v a="$size_ours" -v b="$size_nsis" 'BEGIN { print a / b }')" 1.1)"
  [ $have_nsis = 1 ] && [ -n "$size_ours32" ] && block+=$'\n'"$(goal "size: ours (32-bit stub) / solid LZMA" "$(awk -v a="$size_ours32" -v b="$size_nsis" 'BEGIN { print a / b }')" 1.1)"
  [ $have_nsis = 1 ] && block+=$'\n'"$(printf '  %-44s %6.3f' "size: our package alone / solid LZMA" "$(awk -v a="$size_payload" -v b="$size_nsis" 'BEGIN { print a / b }')")"
  block+=$'\n'"$(printf '  %-44s %6.3f' "size: ours / stored" "$(awk -v a="$size_ours" -v b="$size_store" 'BEGIN { print a / b }')")"
  [ $product = tree ] && block+=$'\n'"$(goal "size: ours / stored (random bytes)" "$(awk -v a="$size_ours" -v b="$size_store" 'BEGIN { print a / b }')" 1.01)"
  block+=$'\n'"$(printf '  %-44s %6.2f s  %6.1f MB/s  (peak private %.1f MiB)' "zpack build (compressing, 2 threads)" "$t_ours" \
    "$(awk -v p="$payload" -v t="$t_ours" 'BEGIN { print p / 1e6 / t }')" "$(awk -v k="$zpack_priv" 'BEGIN { print k / 1024 }')")"
  block+=$'\n'"$(printf '  %-44s %6.2f s' "zpack build --store" "$t_store")"
  [ $have_nsis = 1 ] && block+=$'\n'"$(printf '  %-44s %6.2f s  %6.1f MB/s' "makensis (/SOLID lzma)" "$t_nsis" \
    "$(awk -v p="$payload" -v t="$t_nsis" 'BEGIN { print p / 1e6 / t }')")"
  m_ours=$(median ours 1) m_store=$(median stored 1)
  block+=$'\n'"$(printf '  %-44s %6.2f s  (private peak %.1f MiB)' "silent install, compressed (median)" "$m_ours" "$(awk -v k="$(maximum ours 2)" 'BEGIN { print k / 1024 }')")"
  block+=$'\n'"$(printf '  %-44s %6.2f s  (private peak %.1f MiB)' "silent install, stored (median)" "$m_store" "$(awk -v k="$(maximum stored 2)" 'BEGIN { print k / 1024 }')")"
  block+=$'\n'"$(goal "install: compressed / stored" "$(awk -v a="$m_ours" -v b="$m_store" 'BEGIN { print a / b }')" 1.3)"
  m_unchecked=$(median unchecked 1)
  block+=$'\n'"$(printf '  %-44s %6.2f s' "silent install, stored, no record (median)" "$m_unchecked")"
  for name in ours stored; do
    c=$(median $name 3) w=$(median $name 4)
    block+=$'\n'"$(printf '  %-44s %6s ms' "digest check as logged, $name" "$c")"
    block+=$'\n'"$(goal "  of which waited for: $w ms / install" "$(awk -v c="$w" -v t="$(median $name 1)" 'BEGIN { print c / 1000 / t }')" 0.05)"
  done
  block+=$'\n'"$(goal "install: stored, checked / not checked - 1" "$(awk -v a="$m_store" -v b="$m_unchecked" 'BEGIN { print a / b - 1 }')" 0.05)"
  # The same from the runs side by side: each run of the checked installer
  # against the unchecked one right before or after it (the machine's
  # drift over the whole run cancels out).
  pairs=$(paste -d' ' <(cut -d' ' -f1 "$work/t.stored") <(cut -d' ' -f1 "$work/t.unchecked") |
    awk '{ print $1 / $2 - 1 }' | sort -g |
    awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }')
  block+=$'\n'"$(goal "  the same, median of the runs side by side" "$pairs" 0.05)"
  echo "$block"
  summary+=("$block")
  rm -rf "$dir"
done

echo
echo "==== compressed installers (win64 prefix, stub $(basename "$stub")) ===="
for block in "${summary[@]}"; do echo "$block"; echo; done
if ! "$top/tests/wine/host-runs-i386"; then
  echo "NSIS installers are 32-bit programs and this host runs no 32-bit code: they were built, not run."
fi
