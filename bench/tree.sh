# The product tree of the benchmarks (sourced): FILES files (default 2,000)
# of about 200 MB in all under PackageFiles, 20 files to a directory, sizes
# spread evenly around the average (100 KB for 2,000 files, 10 KB for
# 20,000), random bytes.
#   bench_make_tree DIR [FILES]
bench_make_tree() {
  local tree=$1 files=${2:-2000}
  mkdir -p "$tree/PackageFiles"
  perl -e '
    use strict;
    my ($tree, $files) = @ARGV;
    my $average = int(200_000_000 / $files);
    open(my $random, "<:raw", "/dev/urandom") or die "no /dev/urandom";
    for my $i (0 .. $files - 1) {
      my $dir = sprintf("%s/PackageFiles/dir%04d", $tree, int($i / 20));
      mkdir $dir;
      # From a tenth to 1.9 times the average, spread by a prime step.
      my $size = int($average / 10 + ($i * 7919) % int($average * 1.8));
      read($random, my $bytes, $size) == $size or die "short read";
      open(my $out, ">:raw", sprintf("%s/file%02d.bin", $dir, $i % 20)) or die "$dir: $!";
      print $out $bytes;
      close($out) or die "$dir: $!";
    }' "$tree" "$files"
}
