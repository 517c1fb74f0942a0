#!/usr/bin/env bash
# A product speaks the languages its vendor writes: an installer whose
# script has English texts only (and its logo at a path of its own) installs
# silently; one written in German and English, started on a German system,
# shows its German texts: its log names de_de as the language and the
# product by its German name.
#
#   vendor_languages_e2e.sh SOURCE_DIR BUILD_DIR PREFIX_KIND
set -uo pipefail
. "$(dirname "$0")/install_lib.sh"
zs_with_display "$0" "$@"
zs_e2e_init "$1" "$2" "$3" vendor-languages
zs_example_paths
start=$SECONDS

# English only, the logo moved to PackageFiles\Res.
zs_stage_example "$WORK/english" '/<zh_cn>/d; /<zh_tw>/d; s|</InstallDir>|&<Logo>PackageFiles\\Res\\logo.bmp</Logo>|'
grep -q '<zh_' "$WORK/english/PackageFiles/SetupScript.xml" && zs_fail "the English script still holds Chinese texts"
mkdir -p "$WORK/english/PackageFiles/Res"
mv "$WORK/english/PackageFiles/ProgramFiles(x86)/Pelmora/Quorvinet/Res/Logo_Long.bmp" \
   "$WORK/english/PackageFiles/Res/logo.bmp"
zs_pack "$WORK/english" "$WORK/English.exe"

code=$(zs_run_code "$(zs_winpath "$WORK/English.exe")" /S "/LOG=$(zs_winpath "$WORK/english.log")")
[ "$code" = 0 ] || { cat "$WORK/english.log" >&2; zs_fail "the English-only installer ended with '$code', not 0"; }
for f in hello.exe readme.txt uninstall.exe; do
  [ -f "$INSTALL_DIR/$f" ] || zs_fail "the English-only product: $f is not installed in $INSTALL_DIR"
done
grep -q 'Language: en_us' "$WORK/english.log" || { cat "$WORK/english.log" >&2; zs_fail "the log does not name en_us"; }
echo "ok: an English-only product installs silently"
timeout "$(zs_limit 120)" wineserver -w || zs_fail "the first run's processes did not end"

# German and English (the Chinese texts become German ones), another
# product code, the product's name written in both languages.
zs_stage_example "$WORK/german" 's/zh_cn>/de_de>/g; /<zh_tw>/d; s/3C0E6A52-9D1B/3C0E6A53-9D1B/;
  s|<ProductName>Hello Zerpane</ProductName>|<ProductName><en_us>Hello Zerpane</en_us><de_de>Hallo Zerpane</de_de></ProductName>|'
zs_pack "$WORK/german" "$WORK/German.exe"

# Wine takes the system's language from LC_ALL when glibc has the locale:
# compiled once into the Wine root, as tests/wine/run does.
locale=de_DE.UTF-8
if ! LC_ALL=$locale locale charmap 2>/dev/null | grep -qi 'utf-*8'; then
  locdir="$ZS_WINE_ROOT/locales"
  mkdir -p "$locdir"
  (
    flock 9
    [ -d "$locdir/$locale" ] && exit 0
    localedef -i de_DE -f UTF-8 "$locdir/$locale.new" >/dev/null 2>&1
    [ -d "$locdir/$locale.new" ] && mv "$locdir/$locale.new" "$locdir/$locale"
  ) 9>"$locdir/.lock"
  [ -d "$locdir/$locale" ] || zs_fail "the locale $locale could not be compiled"
  export LOCPATH=$locdir
fi
ZS_WINE_LOCALE=$locale
code=$(zs_run_code "$(zs_winpath "$WORK/German.exe")" /S "/LOG=$(zs_winpath "$WORK/german.log")")
[ "$code" = 0 ] || { cat "$WORK/german.log" >&2; zs_fail "the German installer ended with '$code', not 0"; }
grep -q 'Language: de_de' "$WORK/german.log" || { cat "$WORK/german.log" >&2; zs_fail "the log does not name de_de"; }
grep -q 'Product: Hallo Zerpane' "$WORK/german.log" \
  || { cat "$WORK/german.log" >&2; zs_fail "the log does not name the product by its German name"; }
echo "ok: a German system reads the German texts"
echo "vendor languages: ok ($((SECONDS - start)) s)"
