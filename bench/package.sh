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

. "$top/bench/tree.sh"
echo "generating the tree in $work ..."
tree="$work/tree"
bench_make_tree "$tree"
files=$(find "$tree" -type f | wc -l)
bytes=$(du -sb "$tree" | cut -f1)

# Runs a command; prints "SECONDS PEAK_KB CPU_SECONDS". The output of the
# previous run is flushed first, so one run's write-back does not land in
# the next.
measure() {
  sync
  local start end
  start=$(date +%s.%N)
  /usr/bin/time -f "%M %U %S" -o "$work/mem" "$@" >/dev/null
  end=$(date +%s.%N)
  local m u s
  read -r m u s < <(tail -n 1 "$work/mem")
  echo "$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.3f", b - a }') $m $(awk -v u="$u" -v s="$s" 'BEGIN { printf "%.2f", u + s }')"
}

less() { awk -v a="$1" -v b="$2" 'BEGIN { exit !(a < b) }'; }
best_time=()
best_mem=()
best_cpu=()
record() {  # index, "seconds kb cpu"
  local t m c
  read -r t m c <<<"$2"
  if [ -z "${best_time[$1]:-}" ] || less "$t" "${best_time[$1]}"; then
    best_time[$1]=$t
  fi
  if [ -z "${best_cpu[$1]:-}" ] || less "$c" "${best_cpu[$1]}"; then
    best_cpu[$1]=$c
  fi
  if [ -z "${best_mem[$1]:-}" ] || [ "$m" -gt "${best_mem[$1]}" ]; then
    best_mem[$1]=$m
  fi
}

# Warm the page cache with the tree, so every run reads it from memory.
tar cf - -C "$tree" . >/dev/null

zpack_package() { record 0 "$(measure "$zpack" package "$tree" -o "$work/p.pkg")"; }
tar_create() { record 1 "$(measure tar cf "$work/p.tar" -C "$tree" .)"; }
zpack_extract() { record 2 "$(measure "$zpack" extract "$work/p.pkg" "$work/xz")"; }
tar_extract() { record 3 "$(measure tar xf "$work/p.tar" -C "$work/xt")"; }

# Each run alternates which of the two goes first.
for run in $(seq 1 "$runs"); do
  rm -f "$work/p.pkg" "$work/p.tar"
  if [ $((run % 2)) -eq 1 ]; then zpack_package; tar_create; else tar_create; zpack_package; fi
  rm -rf "$work/xz" "$work/xt"
  mkdir -p "$work/xt"
  if [ $((run % 2)) -eq 1 ]; then zpack_extract; tar_extract; else tar_extract; zpack_extract; fi
done

# The extracted trees must equal the original.
diff -r "$tree" "$work/xz" >/dev/null || { echo "bench: zpack extract gave a different tree" >&2; exit 1; }

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b + 0 == 0) printf "-"; else printf "%.2f", a / b }'; }
mb() { awk -v a="$1" 'BEGIN { printf "%.1f", a / 1024 }'; }
verdict() { less "$2" "$1" && echo "OVER" || echo "ok"; }

pr=$(ratio "${best_time[0]}" "${best_time[1]}")
xr=$(ratio "${best_time[2]}" "${best_time[3]}")
pm=$(mb "${best_mem[0]}")
echo
echo "tree: $files files, $((bytes / 1000000)) MB; best of $runs runs; peak memory is the largest of the runs"
echo "(wall-clock time is the target; CPU time (user + system) is shown as well, since it varies less on a busy machine)"
printf '%-10s %9s %9s %7s %11s %11s %9s %13s %11s\n' "" "zpack s" "tar s" "ratio" "zpack cpu" "tar cpu" "cpu ratio" "zpack peak MB" "tar peak MB"
row() {  # name, zpack index, tar index
  printf '%-10s %9.3f %9.3f %7s %11s %11s %9s %13s %11s\n' "$1" "${best_time[$2]}" "${best_time[$3]}" \
    "$(ratio "${best_time[$2]}" "${best_time[$3]}")" "${best_cpu[$2]}" "${best_cpu[$3]}" \
    "$(ratio "${best_cpu[$2]}" "${best_cpu[$3]}")" "$(mb "${best_mem[$2]}")" "$(mb "${best_mem[$3]}")"
}
row package 0 1
row extract 2 3
echo
echo "targets: package ratio <= 1.2: $(verdict "$pr" 1.2); extract ratio <= 1.2: $(verdict "$xr" 1.2); package peak < 64 MB: $(verdict "$pm" 63.9)"
