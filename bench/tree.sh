# The product tree of the benchmarks (sourced): 100 directories of 20
# files under PackageFiles, sizes spread from 10 KB to 190 KB (about 100 KB
# on average, 2,000 files and 200 MB in all), random bytes.
#   bench_make_tree DIR
bench_make_tree() {
  local tree=$1 d f i=0 size
  for d in $(seq -w 0 99); do
    mkdir -p "$tree/PackageFiles/dir$d"
  done
  for d in $(seq -w 0 99); do
    for f in $(seq -w 0 19); do
      size=$((10000 + (i * 7919) % 180000))
      head -c "$size" /dev/urandom >"$tree/PackageFiles/dir$d/file$f.bin"
      i=$((i + 1))
    done
  done
}
