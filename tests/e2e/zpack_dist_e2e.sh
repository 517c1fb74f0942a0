#!/usr/bin/env bash
# The release tarball on a build machine, as the README's CI section tells
# it: the commands between its markers, run as they are written. On the
# machine that builds zsetup, `scripts/bootstrap --pack` (a no-op where
# everything is installed) and scripts/dist; then, in a fresh directory
# with nothing of the build tree around (a bare environment, no
# ZPACK_STUB), the tarball is unpacked and the product checked and built
# into a directory that does not exist yet. The tarball's documents and
# example product come along, and the example packs as its note says.
#
#   zpack_dist_e2e.sh SOURCE_DIR BUILD_DIR PREFIX_KIND
set -euo pipefail

src=$1 build=$2 kind=$3
# Nothing here runs under Wine: one prefix kind is enough.
[ "$kind" = win64 ] || { echo "zpack_dist_e2e: checked with the win64 prefix only"; exit 0; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "zpack_dist_e2e: $*" >&2; exit 1; }

# The lines of the README's shell block between <!-- NAME --> and
# <!-- /NAME -->, without the fences.
readme_block() {  # name
  awk -v m="$1" '$0 == "<!-- " m " -->" { on = 1; next } $0 == "<!-- /" m " -->" { on = 0 }
                 on && !/^```/' "$src/README.md"
}
dist_commands=$(readme_block dist-commands)
ci_commands=$(readme_block ci-commands)
[ -n "$dist_commands" ] && [ -n "$ci_commands" ] || fail "the README has no dist-commands or ci-commands block"

(cd "$src" && bash -euo pipefail -c "$dist_commands") >"$work/dist.out" 2>&1 \
  || { cat "$work/dist.out" >&2; fail "the README's commands on the machine that builds zsetup failed"; }
tarball=$(tail -n 1 "$work/dist.out")
[ -f "$tarball" ] || { cat "$work/dist.out" >&2; fail "scripts/dist printed no tarball"; }

# The product's build machine: the tarball, the product and its icon in
# the current directory, nothing else.
fresh="$work/fresh"
mkdir "$fresh"
cp "$tarball" "$fresh/"
cp "$src/src/res/Setup.ico" "$fresh/product.ico"
prod="$fresh/product"
mkdir -p "$prod/PackageFiles" "$prod/Program"
printf 'hello\n' >"$prod/Program/readme.txt"
cat >"$prod/PackageFiles/SetupScript.xml" <<'XML'
<?xml version="1.0" encoding="utf-8"?>
<Config name="dist">
  <SetupInfo>
    <ProductCode>{2E7A9C40-5B1D-4F83-A6E2-9D0C4B7F1E35}</ProductCode>
    <ProductName>Dist Check</ProductName>
    <Publisher>Zerpane Tests</Publisher>
    <Version>4.3.2.1</Version>
    <InstallDir>$(pf32)\Dist Check</InstallDir>
  </SetupInfo>
</Config>
XML
(cd "$fresh" && env -i PATH=/usr/bin:/bin HOME="$work" bash -euo pipefail -c "$ci_commands") >"$work/ci.out" 2>&1 \
  || { cat "$work/ci.out" >&2; fail "the README's commands on the product's build machine failed"; }

kit=$(echo "$fresh"/zsetup-*/)
kit=${kit%/}
[ -x "$kit/zpack" ] && [ -f "$kit/SetupStub.exe" ] || fail "the tarball lacks zpack or SetupStub.exe"
# Shipped without sanitizers.
if nm -D "$kit/zpack" 2>/dev/null | grep -q __asan_; then fail "zpack is built with AddressSanitizer"; fi
for f in README.txt docs/setup-script.md docs/package.md examples/hello/README.md \
         examples/hello/PackageFiles/SetupScript.xml examples/hello/PackageFiles/Bin/hello.exe; do
  [ -s "$kit/$f" ] || fail "the tarball lacks $f"
done

cd "$fresh"
[ -f out/Setup.exe ] || fail "the README's build left no out/Setup.exe"
env -i PATH=/usr/bin:/bin "$kit/zpack" list out/Setup.exe >"$work/list.out" || fail "zpack list failed"
grep -q $'^\\\\Program\\\\readme.txt\t6\t' "$work/list.out" || { cat "$work/list.out" >&2; fail "readme.txt missing"; }
wrestool -x --raw -t16 -n1 out/Setup.exe | iconv -f UTF-16LE -t UTF-8 2>/dev/null | tr -d '\0' | grep -q "Dist Check Setup" \
  || fail "the version information does not name the product"
[ "$(wrestool -l -t14 out/Setup.exe | wc -l)" -ge 1 ] || fail "the installer has no icon"

# The example, packed from the kit's own directory as its note says.
example_line=$(grep -o '\./zpack build examples/hello -o out/Setup.exe' "$kit/README.txt") \
  || fail "README.txt does not show how to pack the example"
(cd "$kit" && env -i PATH=/usr/bin:/bin HOME="$work" bash -euo pipefail -c "$example_line") >"$work/example.out" 2>&1 \
  || { cat "$work/example.out" >&2; fail "the example does not pack"; }
env -i PATH=/usr/bin:/bin "$kit/zpack" list "$kit/out/Setup.exe" | grep -qF '\PackageFiles\Bin\hello.exe' \
  || fail "the example's installer lacks hello.exe"
echo "zpack_dist_e2e: $(basename "$tarball") builds installers from a fresh directory, as the README tells"
