#!/usr/bin/env bash
# Benchmark (not a test): silent installs and uninstalls under Wine of a
# product tree of about 200 MB, at 2,000 and at 20,000 files, by our
# installer (zpack build) beside the least any program can do with the same
# tree: a program that calls CopyFileW on each file (bench/copytree.c, built
# here) and `xcopy /e`, and for the uninstall `del /s` of the tree. The runs
# of the contenders are interleaved; each is timed RUNS times.
#
# Prints per tree size the median time with min-max, the ratio of the
# medians (ours / CopyFileW, ours / xcopy, ours / del /s), and the peak
# memory of each process: private (what it allocated itself, the figure to
# keep small) and resident (which also counts the installer's own image,
# mapped from its file). Goals: install at most 1.2x CopyFileW at 2,000
# files and 1.3x at 20,000; uninstall at most 1.5x del /s; at most 64 MiB
# private memory whatever the payload.
#
# The cost of the transaction: the same installs by the installer stub of
# the commit before the transaction came (ZS_BENCH_BASE_REV, built here
# once; ZS_BENCH_BASE_STUB names one built already), and an installer whose
# list fails at its last step, so that the whole install is rolled back:
# the log's "Rolled back N changes in X ms" against the install's time.
# Goals: bookkeeping at most 1.1x at 2,000 files; a rollback no longer than
# the install.
#
# Hosts that run 32-bit code also time an uncompressed NSIS installer of
# the same tree (Debian's makensis, SetCompress off) and run the 32-bit
# product; elsewhere the 64-bit test build's installer stub stands in.
#   bench/install.sh [RUNS] [FILE COUNTS...]   (default: 5 runs; 2000 20000)
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
runs=${1:-5}
shift || true
counts=("$@")
[ ${#counts[@]} -gt 0 ] || counts=(2000 20000)
jobs=2

runs32=0
"$top/tests/wine/host-runs-i386" && runs32=1
if [ $runs32 -eq 1 ] && ! command -v makensis >/dev/null; then
  echo "bench: installing Debian's nsis for makensis"
  sudo_cmd=(); [ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)
  "${sudo_cmd[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends nsis >/dev/null
fi

build_dir() {  # dir, cmake args...
  local dir=$1; shift
  cmake -S "$top" -B "$dir" -G Ninja "$@" >/dev/null
}
echo "building the packer and the installer stub ..."
# ZS_BENCH_ZPACK, ZS_BENCH_STUB32 and ZS_BENCH_STUB64 name a packer and
# installer stubs that are built already (the 32-bit product's and the
# 64-bit test build's), for instance those of an earlier version.
zpack=${ZS_BENCH_ZPACK:-}
if [ -z "$zpack" ]; then
  build_dir "$top/build/bench" -DCMAKE_BUILD_TYPE=Release -DZS_SANITIZE=OFF -DZS_BUILD_TESTS=OFF \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++
  cmake --build "$top/build/bench" --target zpack -j $jobs >/dev/null
  zpack="$top/build/bench/zpack"
fi
if [ $runs32 -eq 1 ]; then
  run_stub=${ZS_BENCH_STUB32:-}
  if [ -z "$run_stub" ]; then
    build_dir "$top/build/win" -DCMAKE_BUILD_TYPE=Release -DCMAKE_TOOLCHAIN_FILE="$top/cmake/toolchain-mingw32.cmake"
    cmake --build "$top/build/win" --target SetupStub -j $jobs >/dev/null
    run_stub="$top/build/win/SetupStub.exe"
  fi
  cc_win=i686-w64-mingw32-gcc
else
  run_stub=${ZS_BENCH_STUB64:-}
  if [ -z "$run_stub" ]; then
    build_dir "$top/build/win-x64" -DCMAKE_BUILD_TYPE=Release -DCMAKE_TOOLCHAIN_FILE="$top/cmake/toolchain-mingw64.cmake"
    cmake --build "$top/build/win-x64" --target SetupStub -j $jobs >/dev/null
    run_stub="$top/build/win-x64/SetupStub.exe"
  fi
  cc_win=x86_64-w64-mingw32-gcc
fi

# The stub of the commit before the transaction, of the same width.
base_stub=${ZS_BENCH_BASE_STUB:-}
if [ -z "$base_stub" ]; then
  base_rev=${ZS_BENCH_BASE_REV:-ac77d9e}
  base_src="$top/build/bench-base-src"
  if [ ! -d "$base_src" ]; then
    git -C "$top" worktree add --detach "$base_src" "$base_rev" >/dev/null 2>&1 \
      || { echo "bench: cannot check out $base_rev for the stub before the transaction" >&2; exit 1; }
  fi
  mkdir -p "$base_src/build"
  ln -sfn "$top/build/deps" "$base_src/build/deps"
  toolchain=toolchain-mingw32.cmake; [ $runs32 -eq 1 ] || toolchain=toolchain-mingw64.cmake
  cmake -S "$base_src" -B "$base_src/build/win" -G Ninja -DCMAKE_BUILD_TYPE=Release -DZS_BUILD_TESTS=OFF \
    -DCMAKE_TOOLCHAIN_FILE="$base_src/cmake/$toolchain" >/dev/null
  cmake --build "$base_src/build/win" --target SetupStub -j $jobs >/dev/null
  base_stub="$base_src/build/win/SetupStub.exe"
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/install-bench-XXXXXX")
root="$work/wine"
xvfb_pid=
cleanup() {
  [ -d "$root/win64" ] && WINEPREFIX="$root/win64" timeout 30 wineserver -k 2>/dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

"$cc_win" -municode -O2 -s -o "$work/copytree.exe" "$top/bench/copytree.c"
cc -O2 -o "$work/peakmem" "$top/bench/peakmem.c"

echo "making a Wine prefix ..."
timeout -k 10 600 "$top/tests/wine/run" --root "$root" win64 cmd /c exit 0
export WINEPREFIX="$root/win64" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree=d;mshtml=d"
wine=(wine)
if [ $runs32 -eq 0 ]; then export WINELOADER=/usr/lib/wine/wine64; wine=(/usr/lib/wine/wine64); fi
# ZS_BENCH_UNMANAGED=1 keeps Wine's window manager hand off the windows
# (X11 Driver Managed=N): a window that was ever shown then goes without the
# 2 s wait for the X server, as a run that shows no window goes anyway.
if [ "${ZS_BENCH_UNMANAGED:-0}" = 1 ]; then
  timeout 120 "${wine[@]}" reg add "HKCU\\Software\\Wine\\X11 Driver" /v Managed /d N /f >/dev/null 2>&1
fi
# One wineserver for the whole run, so no contender pays its start.
timeout 60 wineserver -w || true
wineserver -p
# Even a silent installer may make a window: Wine needs a display for it.
display=$((200 + RANDOM % 700))
while [ -e "/tmp/.X$display-lock" ]; do display=$((display + 1)); done
Xvfb ":$display" -screen 0 1024x768x24 >/dev/null 2>&1 &
xvfb_pid=$!
export DISPLAY=":$display"
for _ in $(seq 1 50); do [ -e "/tmp/.X11-unix/X$display" ] && break; sleep 0.1; done
drive_c="$WINEPREFIX/drive_c"
winpath() { echo "C:\\${1#"$drive_c"/}" | tr / '\\'; }

# Runs one Windows command; appends "SECONDS PRIVATE_KB RESIDENT_KB" to
# the file of its contender. The previous run's files are flushed first.
measure() {  # contender, command...
  local name=$1; shift
  sync
  local start end priv res status
  start=$(date +%s.%N)
  # The sampler's child is the Wine process that runs the program itself.
  timeout 600 "$work/peakmem" "${wine[@]}" "$@" >/dev/null 2>"$work/mem" || true
  end=$(date +%s.%N)
  read -r priv res status <<<"$(tail -n 1 "$work/mem")"
  if [ "$status" != "${expected_status:-0}" ] && [ "$status" != 3010 ]; then
    echo "bench: $name ended with $status" >&2
    exit 1
  fi
  echo "$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.3f", b - a }') $priv $res" >>"$work/t.$name"
}
check_tree() {  # dir, expected files, name
  local n
  # A directory that is not there holds no file.
  n=$({ find "$1" -type f -name '*.bin' 2>/dev/null || true; } | wc -l)
  [ "$n" -eq "$2" ] || { echo "bench: $3 left $n files in $1, not $2" >&2; exit 1; }
}

# "median min max" of column COL of a contender's figures.
stats() {  # contender, column
  awk -v c="$2" '{ print $c }' "$work/t.$1" | sort -g |
    awk '{ v[NR] = $1 } END { m = (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2; print m, v[1], v[NR] }'
}
row() {  # label, contender
  local tm tlo thi pmax rmax
  read -r tm tlo thi <<<"$(stats "$2" 1)"
  read -r _ _ pmax <<<"$(stats "$2" 2)"
  read -r _ _ rmax <<<"$(stats "$2" 3)"
  printf '  %-30s %7.2f s (%.2f-%.2f)   private %6.1f MiB   resident %6.1f MiB\n' \
    "$1" "$tm" "$tlo" "$thi" "$(awk -v a="$pmax" 'BEGIN { print a / 1024 }')" "$(awk -v a="$rmax" 'BEGIN { print a / 1024 }')"
}
ratio() {  # label, contender a, contender b, goal
  local a b
  a=$(stats "$2" 1 | cut -d' ' -f1)
  b=$(stats "$3" 1 | cut -d' ' -f1)
  awk -v l="$1" -v a="$a" -v b="$b" -v g="$4" \
    'BEGIN { r = a / b; printf "  %-30s %5.2f   (goal at most %s: %s)\n", l, r, g, (r <= g) ? "met" : "NOT MET" }'
}

summary=()
for count in "${counts[@]}"; do
  echo
  echo "generating a tree of $count files ..."
  rm -f "$work"/t.*
  tree="$work/tree$count"
  . "$top/bench/tree.sh"
  bench_make_tree "$tree" "$count"
  files=$(find "$tree/PackageFiles" -type f | wc -l)
  payload=$(find "$tree/PackageFiles" -type f -printf '%s\n' | awk '{ s += $1 } END { print s }')
  # The tree under Wine's C: drive, as the source of the copying programs.
  source_dir="$drive_c/bench-source"
  rm -rf "$source_dir"
  cp -r "$tree/PackageFiles" "$source_dir"

  bench_script "Install Bench" "{0B9C7E41-52D3-4A6F-9E18-7C2D4B5A6E90}" >"$tree/PackageFiles/SetupScript.xml"
  "$zpack" build "$tree" -o "$work/ours.exe" --stub "$run_stub" >/dev/null
  "$zpack" build "$tree" -o "$work/base.exe" --stub "$base_stub" >/dev/null
  # The same list with a last step that fails (a directory deleted as a
  # file): the whole install is undone.
  python3 - "$tree/PackageFiles/SetupScript.xml" <<'PY'
import sys
path = sys.argv[1]
text = open(path, encoding="utf-8").read()
copy = '<File Src="$(srcroot)PackageFiles\\*" Dest="$(InstallDir)\\*"/>'
assert copy in text
text = text.replace(copy, copy + '\n    <DelFile Src="$(InstallDir)"/>', 1)
text = text.replace('</ActionDescString>',
                    '  <DelFile><en_us>Removing $[src]</en_us><zh_cn>Removing $[src]</zh_cn></DelFile>\n  </ActionDescString>', 1)
open(path, "w", encoding="utf-8").write(text)
PY
  "$zpack" build "$tree" -o "$work/fails.exe" --stub "$run_stub" >/dev/null
  if [ $runs32 -eq 1 ]; then
    cat >"$work/bench.nsi" <<NSI
SetCompress off
Unicode true
Name "Install Bench"
OutFile "$work/nsis.exe"
InstallDir "C:\\ZBench\\NSIS"
RequestExecutionLevel admin
SilentInstall silent
Section
  SetOutPath "\$INSTDIR"
  File /r "$source_dir/*.*"
SectionEnd
NSI
    makensis -V1 "$work/bench.nsi" >/dev/null
  fi

  ours_dir="$drive_c/ZBench/Ours"
  copy_dir="$drive_c/ZBench/CopyFileW"
  xcopy_dir="$drive_c/ZBench/xcopy"
  nsis_dir="$drive_c/ZBench/NSIS"
  for run in $(seq 1 "$runs"); do
    rm -rf "$drive_c/ZBench"
    mkdir -p "$drive_c/ZBench"
    # The order turns round from run to run, so that none is always first.
    for k in 0 1 2 3 4 5; do
      case $(( (run + k) % 6 )) in
        0) measure ours "$work/ours.exe" /S
           check_tree "$ours_dir" "$files" "our installer"
           # The uninstaller deletes itself when it is done: a copy of it runs.
           cp "$work/ours.exe" "$work/unins$run.exe"
           measure ours_un "$work/unins$run.exe" /UNINSTALL /S
           [ ! -e "$ours_dir" ] || { echo "bench: the uninstall left $ours_dir" >&2; exit 1; } ;;
        1) measure copyfilew "$work/copytree.exe" "$(winpath "$source_dir")" "$(winpath "$copy_dir")"
           check_tree "$copy_dir" "$files" "the CopyFileW program"
           measure del cmd /c del /s /q "$(winpath "$copy_dir")"
           check_tree "$copy_dir" 0 "del /s" ;;
        2) measure xcopy xcopy /e /i /q /y "$(winpath "$source_dir")" "$(winpath "$xcopy_dir")"
           check_tree "$xcopy_dir" "$files" "xcopy" ;;
        3) if [ $runs32 -eq 1 ]; then
             measure nsis "$work/nsis.exe" /S
             check_tree "$nsis_dir" "$files" "the NSIS installer"
           fi ;;
        4) measure ours_base "$work/base.exe" /S
           check_tree "$ours_dir" "$files" "the installer before the transaction"
           rm -rf "$ours_dir"
           timeout 120 "${wine[@]}" reg delete "HKLM\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\{0B9C7E41-52D3-4A6F-9E18-7C2D4B5A6E90}" /f >/dev/null 2>&1 || true ;;
        5) log="$drive_c/bench-fail-$run.log"
           rm -f "$log"
           # 1603, of which the process's status keeps the low 8 bits.
           expected_status=$((1603 & 255)) measure ours_fail "$work/fails.exe" /S "/LOG=$(winpath "$log")"
           check_tree "$ours_dir" 0 "the failing installer"
           rolled=$(sed -n 's/.*Rolled back \([0-9]*\) changes in \([0-9]*\) ms.*/\2/p' "$log" | tail -n 1)
           [ -n "$rolled" ] || { echo "bench: the failing installer logged no rollback ($log)" >&2; exit 1; }
           echo "$(awk -v ms="$rolled" 'BEGIN { printf "%.3f", ms / 1000 }') 0 0" >>"$work/t.rollback" ;;
      esac
    done
  done
  rm -rf "$drive_c/ZBench" "$source_dir" "$tree"

  block="tree: $files files, $((payload / 1000000)) MB; $runs interleaved runs; median (min-max)"
  block+=$'\n'"$(row "ours ($(basename "$run_stub")) install" ours)"
  block+=$'\n'"$(row "ours before the transaction" ours_base)"
  block+=$'\n'"$(row "ours, failing at its last step" ours_fail)"
  block+=$'\n'"$(row "  of which the rollback (log)" rollback)"
  block+=$'\n'"$(row "CopyFileW program" copyfilew)"
  block+=$'\n'"$(row "xcopy /e" xcopy)"
  [ $runs32 -eq 1 ] && block+=$'\n'"$(row "NSIS (SetCompress off)" nsis)"
  block+=$'\n'"$(row "ours uninstall" ours_un)"
  block+=$'\n'"$(row "del /s" del)"
  goal=1.2; [ "$count" -gt 2000 ] && goal=1.3
  block+=$'\n'"$(ratio "install: ours / CopyFileW" ours copyfilew "$goal")"
  block+=$'\n'"$(ratio "install: ours / xcopy" ours xcopy "$goal")"
  [ $runs32 -eq 1 ] && block+=$'\n'"$(ratio "install: ours / NSIS" ours nsis 1.0)"
  block+=$'\n'"$(ratio "uninstall: ours / del /s" ours_un del 1.5)"
  goal=1.1; [ "$count" -gt 2000 ] && goal="1.1 (2,000 files)"
  block+=$'\n'"$(ratio "bookkeeping: ours / before" ours ours_base "${goal%% *}")"
  block+=$'\n'"$(ratio "rollback / install" rollback ours 1.0)"
  echo "$block"
  summary+=("$block")
done

echo
echo "==== silent installs under Wine (win64 prefix) ===="
echo "private: peak anonymous memory of the process (not the pages of its mapped image); goal at most 64 MiB"
for block in "${summary[@]}"; do echo "$block"; echo; done
if [ $runs32 -eq 0 ]; then
  echo "NSIS installers are 32-bit programs and this host runs no 32-bit code: the comparison with NSIS"
  echo "needs a host that runs 32-bit code."
fi
