#!/usr/bin/env bash
# The example product's shortcut: a silent install puts "Hello Zerpane.lnk"
# into the all-users Programs menu, in a folder named after the product, and
# pointing at the installed hello.exe; the silent uninstall removes the link
# and its folder. The silent installer's window is invisible, but Wine still
# needs a display to make it.
#
#   shortcut_e2e.sh SOURCE_DIR BUILD_DIR PREFIX_KIND
set -uo pipefail
. "$(dirname "$0")/install_lib.sh"
zs_with_display "$0" "$@"
zs_e2e_init "$1" "$2" "$3" shortcut
zs_example_paths

zs_build_example "$WORK/stage" "$WORK/Setup.exe"
menu=$(zs_cpath 'ProgramData/Microsoft/Windows/Start Menu/Programs/Hello Zerpane')
link="$menu/Hello Zerpane.lnk"

code=$(zs_run_code "$(zs_winpath "$WORK/Setup.exe")" /S)
[ "$code" = 0 ] || zs_fail "Setup.exe /S ended with '$code', not 0"
[ -f "$link" ] || zs_fail "no shortcut at $link: $(find "$(dirname "$menu")" -maxdepth 2)"
# The link names the installed program (the shell stores the path as ANSI
# text, and as UTF-16 in its string data).
grep -aqF 'Hello Zerpane\hello.exe' "$link" \
  || iconv -f UTF-16LE -t UTF-8 "$link" 2>/dev/null | grep -aqF 'Hello Zerpane\hello.exe' \
  || zs_fail "the shortcut does not point at hello.exe"
[ -f "$INSTALL_DIR/hello.exe" ] || zs_fail "hello.exe is not installed"
echo "ok: the install made $link"

code=$(zs_run_code "\"$INSTALL_WIN\\uninstall.exe\"" /S)
[ "$code" = 0 ] || zs_fail "uninstall.exe /S ended with '$code', not 0"
timeout "$(zs_limit 120)" wineserver -w || zs_fail "the uninstall did not end within $(zs_limit 120) s"
[ ! -e "$link" ] || zs_fail "the shortcut is still there"
[ ! -e "$menu" ] || zs_fail "the shortcut's folder is still there"
echo "shortcut: ok"
