#!/usr/bin/env bash
# zpack build, checked by Windows itself: packs a small product into the
# package probe (a Windows program with a stub's resources that prints what
# it carries) and runs the installer under Wine. The loader must still find
# the stub's manifest, icon, dialog and version, and MapPackageResource
# must give the package that `zpack list` reads from the same file. Then
# the installer is signed as the README shows, and still runs.
#
#   zpack_build_e2e.sh SOURCE_DIR BUILD_DIR PREFIX_KIND
#
# The packer is a native program while this test runs in a Windows build:
# it uses $ZPACK when set, otherwise it builds zpack natively (without
# sanitizers) into BUILD_DIR/zpack-native once and reuses it.
set -euo pipefail

src=$1 build=$2 kind=$3
: "${ZS_WINE_RUN:?}" "${ZS_WINE_ROOT:?}"
probe="$build/zs_package_probe.exe"
[ -f "$probe" ] || { echo "no package probe at $probe: build the zs_package_probe target" >&2; exit 1; }

. "$src/tests/e2e/install_lib.sh"
zs_find_zpack "$src" "$build"
zpack=$ZPACK

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The product: a script that passes the check (its version, 3.1.4.1, is
# what Windows must read from the installer's version information), nested files, an empty
# directory, an empty file and one file larger than the writer's buffers.
prod="$work/product"
mkdir -p "$prod/PackageFiles" "$prod/Program/bin" "$prod/Program/empty dir"
cat >"$prod/PackageFiles/SetupScript.xml" <<'XML'
<?xml version="1.0" encoding="utf-8"?>
<Config name="probe">
  <SetupInfo>
    <ProductCode>{6B1D2C84-0F3A-4E59-9C71-2A8D5E4F3B10}</ProductCode>
    <ProductName>Probe</ProductName>
    <Publisher>Zerpane Tests</Publisher>
    <Version>3.1.4.1</Version>
    <InstallDir>$(pf32)\Probe</InstallDir>
  </SetupInfo>
</Config>
XML
printf 'hello\n' >"$prod/Program/readme.txt"
: >"$prod/Program/bin/empty.dat"
head -c 3000000 /dev/urandom >"$prod/Program/bin/large.bin"

run_probe() {  # installer, output file
  "$ZS_WINE_RUN" --root "$ZS_WINE_ROOT" "$kind" --prefix zpack-build "$1" >"$2" 2>"$work/wine.err"
}

expect_carries_product() {  # installer
  local exe=$1 out="$work/probe.out"
  local rc=0
  run_probe "$exe" "$out" || rc=$?
  [ $rc -eq 0 ] || { cat "$out" "$work/wine.err" >&2; zs_fail "$(basename "$exe") exited with $rc"; }
  tr -d '\r' <"$out" >"$out.txt"
  for line in "manifest yes" "icon yes" "dialog yes" "version 3.1.4.1" \
              "check the package's digest matches its record, zstd frames"; do
    grep -qx "$line" "$out.txt" || { cat "$out.txt" >&2; zs_fail "$(basename "$exe"): no '$line'"; }
  done
  # The listing Windows gives equals the packer's listing of the file.
  grep -P '^\\|^[^ ]+\t' "$out.txt" | grep -v '^package ' >"$work/seen" || true
  "$zpack" list "$exe" | cut -f1,2 >"$work/expected"
  diff -u "$work/expected" "$work/seen" >&2 || zs_fail "$(basename "$exe"): the package Windows loads differs"
  grep -q $'^\\\\Program\\\\bin\\\\large.bin\t3000000$' "$work/seen" || zs_fail "large file missing"
}

"$zpack" build "$prod" -o "$work/setup.exe" --stub "$probe" >/dev/null \
  || zs_fail "zpack build failed"
expect_carries_product "$work/setup.exe"

# The extracted files equal the product's.
"$zpack" extract "$work/setup.exe" "$work/extracted"
cmp "$prod/Program/bin/large.bin" "$work/extracted/Program/bin/large.bin" || zs_fail "large.bin differs"
[ -d "$work/extracted/Program/empty dir" ] || zs_fail "the empty directory was not extracted"

# The tools of the checks below (scripts/bootstrap installs them): a
# check whose tool is missing fails, it does not pass unseen.
for tool in wrestool osslsigncode openssl; do
  command -v "$tool" >/dev/null || zs_fail "$tool is missing (icoutils, osslsigncode, openssl)"
done
[ -f "$build/SetupStub.exe" ] || zs_fail "no $build/SetupStub.exe: build the SetupStub target"

# The real installer stub: its resources and the package, as wrestool
# (icoutils) lists them.
"$zpack" build "$prod" -o "$work/Setup.exe" --stub "$build/SetupStub.exe" >/dev/null \
  || zs_fail "zpack build with SetupStub.exe failed"
wrestool -l "$work/Setup.exe" >"$work/wrestool.out" 2>&1 || { cat "$work/wrestool.out" >&2; zs_fail "wrestool failed"; }
for res in "--type=24 --name=1" "--type=14 --name=128" "--type=5 --name=102" "--type=256 --name=170 --language=0" \
           "--type=256 --name=172 --language=0"; do
  grep -q -- "$res" "$work/wrestool.out" || { cat "$work/wrestool.out" >&2; zs_fail "Setup.exe: wrestool lists no $res"; }
done
cmp <("$zpack" list "$work/Setup.exe") <("$zpack" list "$work/setup.exe") || zs_fail "Setup.exe carries another package"

# Signed as the README shows; a signed installer still runs, and a signed
# installer used as the stub gives an installer without the signature that
# runs too.
openssl req -x509 -newkey rsa:2048 -nodes -keyout "$work/key.pem" -out "$work/cert.pem" \
  -days 1 -subj "/CN=zpack test" >/dev/null 2>&1
export ZS_TEST_PFX_PASS=test-only
openssl pkcs12 -export -inkey "$work/key.pem" -in "$work/cert.pem" -out "$work/cert.pfx" \
  -passout env:ZS_TEST_PFX_PASS
osslsigncode sign -pkcs12 "$work/cert.pfx" -readpass <(printf '%s' "$ZS_TEST_PFX_PASS") \
  -in "$work/setup.exe" -out "$work/setup-signed.exe" >/dev/null || zs_fail "signing failed"
expect_carries_product "$work/setup-signed.exe"
"$zpack" build "$prod" -o "$work/resigned.exe" --stub "$work/setup-signed.exe" 2>"$work/build.err" >/dev/null \
  || zs_fail "building from a signed stub failed"
grep -q "signature" "$work/build.err" || zs_fail "no word about the dropped signature"
# The same installer again, but for at most the 7 zero bytes with which
# the signing tool aligned the signature.
osslsigncode verify "$work/resigned.exe" >"$work/verify.out" 2>&1 || true
grep -q "No signature found" "$work/verify.out" || zs_fail "the signature was not dropped"
size=$(stat -c %s "$work/setup.exe") resize=$(stat -c %s "$work/resigned.exe")
[ "$resize" -ge "$size" ] && [ "$resize" -lt $((size + 8)) ] || zs_fail "resigned.exe has $resize bytes, not about $size"
cmp <("$zpack" list "$work/setup.exe") <("$zpack" list "$work/resigned.exe") || zs_fail "resigned.exe carries another package"
expect_carries_product "$work/resigned.exe"
echo "zpack build: ok"
