#!/usr/bin/env bash
# Benchmark (not a test): silent installs under Wine of the product tree of
# bench/package.sh (about 2,000 files, 200 MB), once with our installer
# (zpack build) and once with an uncompressed NSIS installer of the same
# tree (Debian's makensis, SetCompress off), side by side in one run.
# Prints the install times and their ratio (ours / NSIS; target at most
# 1.0), the peak memory of each installer's process and each installer's
# size minus its payload. NSIS installers are 32-bit programs: on a host
# that runs no 32-bit code only our figures are printed (from the 64-bit
# test build's installer stub).
#   bench/install.sh [RUNS]     (best of RUNS runs each, default 2)
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
runs=${1:-2}
jobs=2

[ -x /usr/bin/time ] || { echo "bench: /usr/bin/time is missing (scripts/bootstrap installs it)" >&2; exit 1; }
if ! command -v makensis >/dev/null; then
  echo "bench: installing Debian's nsis for makensis"
  sudo_cmd=(); [ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)
  "${sudo_cmd[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends nsis >/dev/null
fi

build_dir() {  # dir, cmake args...
  local dir=$1; shift
  cmake -S "$top" -B "$dir" -G Ninja "$@" >/dev/null
}
echo "building the packer and the installer stub ..."
build_dir "$top/build/bench" -DCMAKE_BUILD_TYPE=Release -DZS_SANITIZE=OFF -DZS_BUILD_TESTS=OFF \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++
cmake --build "$top/build/bench" --target zpack -j $jobs >/dev/null
zpack="$top/build/bench/zpack"
# ZS_BENCH_STUB32 and ZS_BENCH_STUB64 name installer stubs that are built
# already (the 32-bit product's and the 64-bit test build's).
stub32=${ZS_BENCH_STUB32:-}
if [ -z "$stub32" ]; then
  build_dir "$top/build/win" -DCMAKE_BUILD_TYPE=Release -DCMAKE_TOOLCHAIN_FILE="$top/cmake/toolchain-mingw32.cmake"
  cmake --build "$top/build/win" --target SetupStub -j $jobs >/dev/null
  stub32="$top/build/win/SetupStub.exe"
fi
runs32=1
run_stub=$stub32
if ! "$top/tests/wine/host-runs-i386"; then
  runs32=0
  run_stub=${ZS_BENCH_STUB64:-}
  if [ -z "$run_stub" ]; then
    build_dir "$top/build/win-x64" -DCMAKE_BUILD_TYPE=Release -DCMAKE_TOOLCHAIN_FILE="$top/cmake/toolchain-mingw64.cmake"
    cmake --build "$top/build/win-x64" --target SetupStub -j $jobs >/dev/null
    run_stub="$top/build/win-x64/SetupStub.exe"
  fi
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/install-bench-XXXXXX")
root="$work/wine"
xvfb_pid=
cleanup() {
  [ -d "$root/win64" ] && WINEPREFIX="$root/win64" wineserver -k 2>/dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

. "$top/bench/tree.sh"
echo "generating the tree in $work ..."
tree="$work/tree"
bench_make_tree "$tree"
files=$(find "$tree/PackageFiles" -type f | wc -l)
payload=$(find "$tree/PackageFiles" -type f -printf '%s\n' | awk '{ s += $1 } END { print s }')

# Both installers put the same files into a directory under Program Files.
cat >"$tree/PackageFiles/SetupScript.xml" <<'XML'
<?xml version="1.0" encoding="utf-8"?>
<Config name="bench">
  <SetupInfo>
    <ProductCode>{0B9C7E41-52D3-4A6F-9E18-7C2D4B5A6E90}</ProductCode>
    <ProductName>Install Bench</ProductName>
    <Publisher>Zerpane Bench</Publisher>
    <Version>1.0.0.0</Version>
    <InstallDir>$(pf32)\ZBench\Ours</InstallDir>
  </SetupInfo>
  <ActionDescString><File><en_us>Copying $[src]</en_us><zh_cn>Copying $[src]</zh_cn></File></ActionDescString>
  <Action name="Insall">
    <File Src="$(srcroot)PackageFiles\*" Dest="$(InstallDir)\*"/>
  </Action>
</Config>
XML
"$zpack" build "$tree" -o "$work/ours32.exe" --stub "$stub32" >/dev/null
"$zpack" build "$tree" -o "$work/ours.exe" --stub "$run_stub" >/dev/null
script_bytes=$(stat -c %s "$tree/PackageFiles/SetupScript.xml")

cat >"$work/bench.nsi" <<NSI
SetCompress off
Unicode true
Name "Install Bench"
OutFile "$work/nsis.exe"
InstallDir "\$PROGRAMFILES\\ZBench\\NSIS"
RequestExecutionLevel admin
SilentInstall silent
Section
  SetOutPath "\$INSTDIR"
  File /r "$tree/PackageFiles/*.*"
SectionEnd
NSI
makensis -V1 "$work/bench.nsi" >/dev/null

# Size minus payload: what each installer adds to the product's bytes
# (the NSIS installer holds the setup script too, as a file of the tree).
overhead() { echo $(( $(stat -c %s "$1") - payload - script_bytes )); }

echo "making a Wine prefix ..."
wine_run() { timeout -k 10 600 "$top/tests/wine/run" --root "$root" win64 "$@"; }
wine_run cmd /c exit 0
export WINEPREFIX="$root/win64" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree=d;mshtml=d"
wine=(wine)
if ! "$top/tests/wine/host-runs-i386"; then export WINELOADER=/usr/lib/wine/wine64; wine=(/usr/lib/wine/wine64); fi
# One wineserver for the whole run, so neither installer pays its start
# (the one that made the prefix ends first).
timeout 60 wineserver -w || true
wineserver -p
# Even a silent installer makes a window (an invisible one): Wine needs a
# display for it, a virtual one here.
display=$((200 + RANDOM % 700))
while [ -e "/tmp/.X$display-lock" ]; do display=$((display + 1)); done
Xvfb ":$display" -screen 0 1024x768x24 >/dev/null 2>&1 &
xvfb_pid=$!
export DISPLAY=":$display"
sleep 2
drive_c="$WINEPREFIX/drive_c"

# Runs one silent install; prints "SECONDS PEAK_KB". The previous run's
# output is removed and flushed first.
measure() {  # installer, target dir
  rm -rf "$2"
  sync
  local start end
  start=$(date +%s.%N)
  /usr/bin/time -f "%M" -o "$work/mem" timeout 600 "${wine[@]}" "$1" /S >/dev/null 2>&1 || true
  end=$(date +%s.%N)
  echo "$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.3f", b - a }') $(tail -n 1 "$work/mem")"
}
check_installed() {  # target dir, name
  [ "$(find "$1" -type f -name '*.bin' | wc -l)" -eq "$files" ] || { echo "bench: $2 installed $(find "$1" -type f | wc -l) files, not $files" >&2; exit 1; }
}

best_t=() best_m=()
record() {  # index, "seconds kb"
  local t m
  read -r t m <<<"$2"
  if [ -z "${best_t[$1]:-}" ] || awk -v a="$t" -v b="${best_t[$1]}" 'BEGIN { exit !(a < b) }'; then best_t[$1]=$t; fi
  if [ -z "${best_m[$1]:-}" ] || [ "$m" -gt "${best_m[$1]}" ]; then best_m[$1]=$m; fi
}
ours_dir="$drive_c/Program Files (x86)/ZBench/Ours"
nsis_dir="$drive_c/Program Files (x86)/ZBench/NSIS"
ours() { record 0 "$(measure "$work/ours.exe" "$ours_dir")"; check_installed "$ours_dir" "our installer"; }
nsis() { record 1 "$(measure "$work/nsis.exe" "$nsis_dir")"; check_installed "$nsis_dir" "the NSIS installer"; }
for run in $(seq 1 "$runs"); do
  if [ $runs32 -eq 1 ] && [ $((run % 2)) -eq 0 ]; then nsis; fi
  ours
  if [ $runs32 -eq 1 ] && [ $((run % 2)) -eq 1 ]; then nsis; fi
done

mb() { awk -v a="$1" 'BEGIN { printf "%.1f", a / 1024 }'; }
kb() { awk -v a="$1" 'BEGIN { printf "%.1f", a / 1024 }'; }
echo
echo "tree: $files files, $((payload / 1000000)) MB; best of $runs runs; silent installs under Wine (win64 prefix)"
echo "peak memory: the largest resident size of the Wine process running the installer"
printf '%-34s %10s %14s %22s\n' "" "install s" "peak MB" "size - payload KB"
printf '%-34s %10.3f %14s %22s\n' "ours ($(basename "$run_stub"))" "${best_t[0]}" "$(mb "${best_m[0]}")" "$(kb "$(overhead "$work/ours.exe")")"
echo "ours, 32-bit Setup.exe: size - payload $(kb "$(overhead "$work/ours32.exe")") KB"
echo "NSIS (SetCompress off): size - payload $(kb "$(overhead "$work/nsis.exe")") KB"
if [ $runs32 -eq 1 ]; then
  printf '%-34s %10.3f %14s\n' "NSIS" "${best_t[1]}" "$(mb "${best_m[1]}")"
  ratio=$(awk -v a="${best_t[0]}" -v b="${best_t[1]}" 'BEGIN { printf "%.2f", a / b }')
  echo "ratio ours / NSIS: $ratio (target: at most 1.0: $(awk -v r="$ratio" 'BEGIN { print (r <= 1.0) ? "ok" : "OVER" }'))"
else
  echo "NSIS installers are 32-bit programs and this host runs no 32-bit code: the side-by-side"
  echo "comparison (and its ratio) needs a host that runs 32-bit code. Only our figures are shown."
fi
