#!/usr/bin/env bash
# One installer for every market: the example product with files named in
# Chinese (simplified and traditional), Japanese, Cyrillic and Latin-1,
# built without --codepage, installs exactly those names on a Western
# system (ANSI code page 1252) and on a Chinese one (936). The files come
# from a directory copy and from <File> actions that name them one by one.
#
#   unicode_names_e2e.sh SOURCE_DIR BUILD_DIR PREFIX_KIND
set -uo pipefail
. "$(dirname "$0")/install_lib.sh"
zs_with_display "$0" "$@"
zs_e2e_init "$1" "$2" "$3" unicode-names
zs_example_paths
start=$SECONDS

# Wine takes the system's code page from LC_ALL, but only for a locale
# that glibc has: compile the two into a directory of the test's own.
export LOCPATH="$WORK/locale"
mkdir -p "$LOCPATH"
for loc in en_US zh_CN; do
  localedef -i "$loc" -f UTF-8 "$LOCPATH/$loc.UTF-8" >"$WORK/localedef.out" 2>&1 \
    || { [ -d "$LOCPATH/$loc.UTF-8" ] || { cat "$WORK/localedef.out" >&2; zs_fail "cannot compile the $loc locale"; }; }
done

names=(
  "中文说明.txt"       # Chinese, simplified
  "繁體說明.txt"       # Chinese, traditional
  "日本語のテキスト.txt" # Japanese
  "Справка.txt"        # Cyrillic
  "Résumé à Noël.txt"  # Latin-1
)
dir_name="多语言"

zs_stage_example "$WORK/stage" "$ZS_NO_FINISH_SED"
tree="$WORK/stage/PackageFiles/Product/$dir_name"
single="$WORK/stage/PackageFiles/Single"
mkdir -p "$tree" "$single"
actions=""
for name in "${names[@]}"; do
  printf '%s\n' "$name" >"$tree/$name"
  printf 'single %s\n' "$name" >"$single/$name"
  actions+="    <File Src=\"\$(srcroot)PackageFiles\\\\Single\\\\$name\" Dest=\"\$(InstallDir)\\\\单独\\\\$name\"/>\\n"
done
# The one-by-one copies go beside the example's own.
sed -i "s|^\(.*PackageFiles\\\\Bin\\\\hello.exe.*\)\$|\1\n$actions|" "$WORK/stage/PackageFiles/SetupScript.xml"
grep -qF "Single\\${names[0]}" "$WORK/stage/PackageFiles/SetupScript.xml" \
  || zs_fail "the script did not take the <File> actions"
zs_pack "$WORK/stage" "$WORK/Setup.exe"
"$ZPACK" list --info "$WORK/Setup.exe" | grep -qx $'code page\t65001' \
  || zs_fail "the installer's record does not say UTF-8 names"

# The names in one directory, one a line, sorted bytewise.
names_in() { (cd "$1" && LC_ALL=C ls -1A | LC_ALL=C sort); }
expected=$(printf '%s\n' "${names[@]}" | LC_ALL=C sort)

install_on() {  # locale system-code-page
  local locale=$1 codepage=$2 code out
  export ZS_WINE_LOCALE=$locale
  # The system's code page is read when the session starts.
  wineserver -k >/dev/null 2>&1
  timeout "$(zs_limit 60)" wineserver -w
  # Wine writes the code page it took from the locale into the registry
  # as the session starts.
  out=$(zs_wine_out reg query 'HKLM\System\CurrentControlSet\Control\Nls\CodePage' /v ACP)
  tr -s ' \t' ' ' <<<"$out" | grep -qxF " ACP REG_SZ $codepage" \
    || zs_fail "$locale: the system's ANSI code page is not $codepage: $out"
  rm -rf "$INSTALL_DIR"
  code=$(zs_run_code "$(zs_winpath "$WORK/Setup.exe")" /S)
  [ "$code" = 0 ] || zs_fail "code page $codepage: Setup.exe /S ended with '$code', not 0"
  [ "$(names_in "$INSTALL_DIR/$dir_name")" = "$expected" ] \
    || zs_fail "code page $codepage: the copied directory holds '$(names_in "$INSTALL_DIR/$dir_name" 2>&1)'"
  [ "$(names_in "$INSTALL_DIR/单独")" = "$expected" ] \
    || zs_fail "code page $codepage: the files copied one by one are '$(names_in "$INSTALL_DIR/单独" 2>&1)'"
  for name in "${names[@]}"; do
    cmp -s "$tree/$name" "$INSTALL_DIR/$dir_name/$name" || zs_fail "code page $codepage: $name differs"
    cmp -s "$single/$name" "$INSTALL_DIR/单独/$name" || zs_fail "code page $codepage: 单独/$name differs"
  done
  echo "ok: code page $codepage ($locale) installs every name as it was packed"
}

install_on en_US.UTF-8 1252
install_on zh_CN.UTF-8 936
echo "unicode names: ok ($((SECONDS - start)) s)"
