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

bench_script() {  # product name, product code -> the setup script of a product that copies PackageFiles
  # and removes its directory again
  # The wizard's texts are the example product's.
  local texts
  texts=$(sed -n '/<CustomString>/,/<\/CustomString>/p' "$top/examples/hello/PackageFiles/SetupScript.xml")
  cat <<XML
<?xml version="1.0" encoding="utf-8"?>
<Config name="bench">
  <SetupInfo>
    <ProductCode>$2</ProductCode>
    <ProductName>$1</ProductName>
    <Publisher>Zerpane Bench</Publisher>
    <Version>1.0.0.0</Version>
    <InstallDir>C:\\ZBench\\Ours</InstallDir>
  </SetupInfo>
$texts
  <ActionDescString>
    <File><en_us>Copying \$[src]</en_us><zh_cn>Copying \$[src]</zh_cn></File>
    <DelDir><en_us>Removing \$[src]</en_us><zh_cn>Removing \$[src]</zh_cn></DelDir>
  </ActionDescString>
  <Action name="Insall">
    <File Src="\$(srcroot)PackageFiles\\*" Dest="\$(InstallDir)\\*"/>
  </Action>
  <Action name="Uninstall">
    <DelDir Src="\$(InstallDir)" CheckIsEmpty="false"/>
  </Action>
</Config>
XML
}
