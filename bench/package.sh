#!/usr/bin/env bash
# Benchmark (not a test): packing and extracting a product tree of about
# 2,000 files and 200 MB with zpack, side by side with tar on the same tree.
# Prints the times, their ratios (zpack / tar) and the peak memory of each.
# Targets: both ratios at most 1.2; zpack package under 64 MB peak memory.
#   bench/package.sh [RUNS]     (best of RUNS runs each, default 3)
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
runs=${1:-3}
build="$top/build/bench"

if [ ! -x /usr/bin/time ]; then
  echo "bench: /usr/bin/time is missing (scripts/bootstrap installs it)" >&2
  exit 1
fi

cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DZS_SANITIZE=OFF \
  -DZS_BUILD_TESTS=OFF -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ >/dev/null
cmake --build "$build" --target zpack >/dev/null
zpack="$build/zpack"

work=$(mktemp -d "${TMPDIR:-/tmp}/zpack-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT

# The tree: 100 directories of 20 files, sizes spread from 10 KB to 190 KB
# (about 100 KB on average), random bytes.
echo "generating the tree in $work ..."
tree="$work/tree"
for d in $(seq -w 0 99); do
  mkdir -p "$tree/PackageFiles/dir$d"
done
i=0
for d in $(seq -w 0 99); do
  for f in $(seq -w 0 19); do
    size=$((10000 + (i * 7919) % 180000))
    head -c "$size" /dev/urandom >"$tree/PackageFiles/dir$d/file$f.bin"
    i=$((i + 1))
  done
done
files=$(find "$tree" -type f | wc -l)
bytes=$(du -sb "$tree" | cut -f1)

# Runs a command; prints "SECONDS PEAK_KB". The output of the previous run
# is flushed first, so one run's write-back does not land in the next.
measure() {
  sync
  local start end
  start=$(date +%s.%N)
  /usr/bin/time -f %M -o "$work/mem" "$@" >/dev/null
  end=$(date +%s.%N)
  echo "$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.3f", b - a }') $(tail -n 1 "$work/mem")"
}

less() { awk -v a="$1" -v b="$2" 'BEGIN { exit !(a < b) }'; }
best_time=()
best_mem=()
record() {  # index, "seconds kb"
  local t=${2% *} m=${2#* }
  if [ -z "${best_time[$1]:-}" ] || less "$t" "${best_time[$1]}"; then
    best_time[$1]=$t
  fi
  if [ -z "${best_mem[$1]:-}" ] || [ "$m" -gt "${best_mem[$1]}" ]; then
    best_mem[$1]=$m
  fi
}

# Warm the page cache with the tree, so every run reads it from memory.
tar cf - -C "$tree" . >/dev/null

for run in $(seq 1 "$runs"); do
  rm -f "$work/p.pkg" "$work/p.tar"
  record 0 "$(measure "$zpack" package "$tree" -o "$work/p.pkg")"
  record 1 "$(measure tar cf "$work/p.tar" -C "$tree" .)"
  rm -rf "$work/xz" "$work/xt"
  mkdir -p "$work/xt"
  record 2 "$(measure "$zpack" extract "$work/p.pkg" "$work/xz")"
  record 3 "$(measure tar xf "$work/p.tar" -C "$work/xt")"
done

# The extracted trees must equal the original.
diff -r "$tree" "$work/xz" >/dev/null || { echo "bench: zpack extract gave a different tree" >&2; exit 1; }

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
mb() { awk -v a="$1" 'BEGIN { printf "%.1f", a / 1024 }'; }
verdict() { less "$2" "$1" && echo "OVER" || echo "ok"; }

pr=$(ratio "${best_time[0]}" "${best_time[1]}")
xr=$(ratio "${best_time[2]}" "${best_time[3]}")
pm=$(mb "${best_mem[0]}")
echo
echo "tree: $files files, $((bytes / 1000000)) MB; best of $runs runs; peak memory is the largest of the runs"
printf '%-10s %10s %10s %8s %14s %14s\n' "" "zpack s" "tar s" "ratio" "zpack peak MB" "tar peak MB"
printf '%-10s %10.3f %10.3f %8s %14s %14s\n' package "${best_time[0]}" "${best_time[1]}" "$pr" "$pm" "$(mb "${best_mem[1]}")"
printf '%-10s %10.3f %10.3f %8s %14s %14s\n' extract "${best_time[2]}" "${best_time[3]}" "$xr" "$(mb "${best_mem[2]}")" "$(mb "${best_mem[3]}")"
echo
echo "targets: package ratio <= 1.2: $(verdict "$pr" 1.2); extract ratio <= 1.2: $(verdict "$xr" 1.2); package peak < 64 MB: $(verdict "$pm" 63.9)"
