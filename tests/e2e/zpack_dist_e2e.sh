#!/usr/bin/env bash
# The release tarball on a build machine: scripts/dist makes it, and the
# zpack inside it, unpacked into a fresh directory with nothing of the
# build tree around (a bare environment, no ZPACK_STUB), builds an
# installer with the stub beside it and reads it back.
#
#   zpack_dist_e2e.sh SOURCE_DIR BUILD_DIR PREFIX_KIND
set -euo pipefail

src=$1 build=$2 kind=$3
# Nothing here runs under Wine: one prefix kind is enough.
[ "$kind" = win64 ] || { echo "zpack_dist_e2e: checked with the win64 prefix only"; exit 0; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "zpack_dist_e2e: $*" >&2; exit 1; }

tarball=$("$src/scripts/dist" "$build/dist" | tail -n 1)
[ -f "$tarball" ] || fail "scripts/dist made no tarball"

mkdir "$work/fresh"
tar -C "$work/fresh" -xzf "$tarball"
kit=$(echo "$work/fresh"/zsetup-*)
[ -x "$kit/zpack" ] && [ -f "$kit/SetupStub.exe" ] || fail "the tarball lacks zpack or SetupStub.exe"
# Shipped without sanitizers.
if nm -D "$kit/zpack" 2>/dev/null | grep -q __asan_; then fail "zpack is built with AddressSanitizer"; fi

prod="$work/fresh/product"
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

cd "$work/fresh"
env -i PATH=/usr/bin:/bin HOME="$work" "$kit/zpack" build product -o Setup.exe >"$work/build.out" 2>&1 \
  || { cat "$work/build.out" >&2; fail "zpack build failed"; }
env -i PATH=/usr/bin:/bin "$kit/zpack" list Setup.exe >"$work/list.out" || fail "zpack list failed"
grep -q $'^\\\\Program\\\\readme.txt\t6\t' "$work/list.out" || { cat "$work/list.out" >&2; fail "readme.txt missing"; }
wrestool -x --raw -t16 -n1 Setup.exe | iconv -f UTF-16LE -t UTF-8 2>/dev/null | tr -d '\0' | grep -q "Dist Check Setup" \
  || fail "the version information does not name the product"
echo "zpack_dist_e2e: $(basename "$tarball") builds installers from a fresh directory"
