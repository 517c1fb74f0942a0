#!/usr/bin/env bash
# A compressed installer, checked by Windows itself: the example product
# with files that lie across frame boundaries, one exactly a frame long, an
# empty one and data that does not compress, packed by `zpack build` (which
# compresses by default) and installed with /S byte for byte. Then the same
# installer with one byte flipped (in the compressed package, in its index,
# in the package record) refuses with 1603, installs nothing and says why
# in its log.
#
#   compressed_install_e2e.sh SOURCE_DIR BUILD_DIR PREFIX_KIND
set -uo pipefail
. "$(dirname "$0")/install_lib.sh"
zs_with_display "$0" "$@"
zs_e2e_init "$1" "$2" "$3" compressed-install
zs_example_paths
start=$SECONDS

stage="$WORK/stage"
rm -rf "$stage"
mkdir -p "$stage"
cp -a "$ZS_SRC/examples/hello/PackageFiles" "$stage/"
mkdir -p "$stage/PackageFiles/Bin" "$stage/PackageFiles/Product/data"
cp "$HELLO" "$stage/PackageFiles/Bin/hello.exe"
product="$stage/PackageFiles/Product"
frame=$((8 * 1024 * 1024))
# Text that compresses, 17 MiB: across two frame boundaries.
yes 'The installer writes each file of the product once, straight from its package.' \
  | head -c $((2 * frame + 1024 * 1024 + 123)) >"$product/data/text.txt"
head -c $frame /dev/urandom >"$product/data/random-frame.bin"
: >"$product/data/empty.dat"
cp "$HELLO" "$product/data/copy-of-hello.exe"

"$ZPACK" build "$stage" -o "$WORK/Setup.exe" --stub "$STUB" >"$WORK/zpack.out" 2>&1 \
  || { cat "$WORK/zpack.out" >&2; zs_fail "zpack build failed"; }
"$ZPACK" list --info "$WORK/Setup.exe" >"$WORK/info" || zs_fail "zpack list --info failed"
grep -qx $'storage\tzstd frames' "$WORK/info" || { cat "$WORK/info" >&2; zs_fail "the package is not compressed"; }
grep -qx $'frame size\t'$frame "$WORK/info" || { cat "$WORK/info" >&2; zs_fail "the frames are not of $frame bytes"; }
grep -q $'^filter\tx86 branches' "$WORK/info" || { cat "$WORK/info" >&2; zs_fail "the frames are not filtered"; }
stored_at=$(sed -n 's/^stored at\t\([0-9]*\) .*/\1/p' "$WORK/info")
stored_size=$(sed -n 's/^stored size\t\([0-9]*\) .*/\1/p' "$WORK/info")
[ -n "$stored_at" ] && [ -n "$stored_size" ] || zs_fail "zpack list --info gives no place of the package"
setup_size=$(stat -c %s "$WORK/Setup.exe")
echo "ok: compressed installer of $setup_size bytes ($(sed -n 's/^package size\t//p' "$WORK/info") bytes of package)"

# Installs the product and compares every file with its source.
code=$(zs_run_code "$(zs_winpath "$WORK/Setup.exe")" /S "/LOG=$(zs_winpath "$WORK/install.log")")
[ "$code" = 0 ] || { cat "$WORK/install.log" >&2; zs_fail "Setup.exe /S ended with '$code', not 0"; }
grep -q "Package check: the package's digest matches its record" "$WORK/install.log" \
  || { cat "$WORK/install.log" >&2; zs_fail "the log does not show the package's check"; }
(cd "$product" && find . -type f) | while read -r f; do
  cmp -s "$product/$f" "$INSTALL_DIR/$f" || zs_fail "$f differs from its source after the install"
done || exit 1
cmp -s "$HELLO" "$INSTALL_DIR/hello.exe" || zs_fail "hello.exe differs from the built one"
echo "ok: the compressed product installed byte for byte"
code=$(zs_run_code "\"$INSTALL_WIN\\uninstall.exe\"" /S)
[ "$code" = 0 ] || zs_fail "uninstall.exe /S ended with '$code', not 0"
timeout "$(zs_limit 120)" wineserver -w || zs_fail "the uninstall's processes did not end within $(zs_limit 120) s"
# The example's uninstall list removes the example's files; the files
# added here stay, and go now.
rm -rf "$INSTALL_DIR"

# One byte flipped at a file offset; the installer must refuse it.
flip_at() {  # offset out
  cp "$WORK/Setup.exe" "$2"
  python3 - "$2" "$1" <<'PY'
import sys
path, at = sys.argv[1], int(sys.argv[2])
with open(path, 'r+b') as f:
    f.seek(at)
    b = f.read(1)
    f.seek(at)
    f.write(bytes([b[0] ^ 0x20]))
PY
}
record_at=$(sed -n 's/^record at\t\([0-9]*\) .*/\1/p' "$WORK/info")
for place in "package:$((stored_at + stored_size / 2))" "index:$((stored_at + stored_size - 2))" \
             "record digest:$((record_at + 50))" "record code page:$((record_at + 8))"; do
  what=${place%%:*} at=${place##*:}
  flip_at "$at" "$WORK/Damaged.exe"
  rm -f "$WORK/damaged.log"
  code=$(zs_run_code "$(zs_winpath "$WORK/Damaged.exe")" /S "/LOG=$(zs_winpath "$WORK/damaged.log")")
  [ "$code" = 1603 ] || zs_fail "a byte flipped in the $what: exit code '$code', not 1603"
  [ ! -e "$INSTALL_DIR" ] || zs_fail "a byte flipped in the $what: something was installed"
  grep -q "The package cannot be prepared: the installer is damaged" "$WORK/damaged.log" \
    || { cat "$WORK/damaged.log" >&2; zs_fail "a byte flipped in the $what: the log does not say why"; }
  [ -z "$(zs_temp_leftovers 'ZerpaneV2Package_*/*')" ] || zs_fail "a byte flipped in the $what: the package was extracted"
  echo "ok: a byte flipped in the $what: 1603, nothing installed"
done
echo "compressed install: ok ($((SECONDS - start)) s)"
