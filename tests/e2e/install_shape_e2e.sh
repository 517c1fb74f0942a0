#!/usr/bin/env bash
# Where a run installs and for whom. "/S /D=C:\Program Files\Custom Dir"
# installs there, and the uninstall entry (which the example writes from
# $(InstallDir)) says so; an upgrade by a second version built here,
# without /D, stays in that directory; "uninstall.exe /S" removes it.
# "/DIR=..." does the same. "/D=relative" ends with 1639 and installs
# nothing. A product of both scopes installed with "/CURRENTUSER /S" by a
# process without administrator rights (a restricted token: Administrators
# for denying only) ends with 0, its files under the user's own programs
# folder and its entry (written with HKEY_SCOPE) under HKEY_CURRENT_USER;
# the same product installed per machine by an administrator puts its
# entry under HKEY_LOCAL_MACHINE.
#
#   install_shape_e2e.sh SOURCE_DIR BUILD_DIR PREFIX_KIND
set -uo pipefail
. "$(dirname "$0")/install_lib.sh"
zs_with_display "$0" "$@"
zs_e2e_init "$1" "$2" "$3" install-shape
zs_example_paths
RESTRICTED="$ZS_BUILD/zs_restricted_run.exe"
[ -f "$RESTRICTED" ] || zs_fail "no $RESTRICTED: build the zs_restricted_run target"

# No finish list: the program it starts would hold the directory.
zs_build_example "$WORK/stage1" "$WORK/Setup1.exe" "$ZS_NO_FINISH_SED"
zs_build_example "$WORK/stage2" "$WORK/Setup2.exe" \
  "$ZS_NO_FINISH_SED"'
s|<Version>1\.0\.0\.1</Version>|<Version>1.0.0.2</Version>|'
setup1=$(zs_winpath "$WORK/Setup1.exe")
setup2=$(zs_winpath "$WORK/Setup2.exe")

entry_value() {  # key value-name
  zs_wine_out reg query "$1" /v "$2" 2>/dev/null | sed -n "s/^ *$2 *REG_SZ *//p" | tail -n 1
}

custom_win='C:\Program Files\Custom Dir'
custom=$(zs_cpath 'Program Files/Custom Dir')

# A directory given with /D= as NSIS installers take it: the last
# argument, unquoted, the rest of the command line with its spaces.
code=$(zs_run_code "$setup1" /S "\"/LOG=$(zs_winpath "$WORK/d.log")\"" "/D=$custom_win")
[ "$code" = 0 ] || zs_fail "Setup.exe /S /D=... ended with '$code', not 0: $(cat "$WORK/d.log" 2>/dev/null)"
[ -f "$custom/hello.exe" ] && [ -f "$custom/uninstall.exe" ] || zs_fail "nothing was installed into $custom"
[ ! -e "$INSTALL_DIR" ] || zs_fail "the script's own directory was used too"
[ "$(entry_value "$UNINSTALL_KEY" InstallLocation)" = "$custom_win" ] \
  || zs_fail "InstallLocation is '$(entry_value "$UNINSTALL_KEY" InstallLocation)', not '$custom_win'"
grep -aqF "Install directory: $custom_win (from the command line), scope: per-machine" "$WORK/d.log" \
  || zs_fail "the log does not tell the directory: $(cat "$WORK/d.log")"
echo "ok: /D= installs into the given directory"

# The upgrade stays where the product is.
code=$(zs_run_code "$setup2" /S /UPGRADE "\"/LOG=$(zs_winpath "$WORK/up.log")\"")
[ "$code" = 0 ] || zs_fail "the upgrade ended with '$code', not 0: $(cat "$WORK/up.log" 2>/dev/null)"
[ "$(entry_value "$UNINSTALL_KEY" DisplayVersion)" = 1.0.0.2 ] || zs_fail "the upgrade did not install 1.0.0.2"
[ "$(entry_value "$UNINSTALL_KEY" InstallLocation)" = "$custom_win" ] || zs_fail "the upgrade moved the product"
[ ! -e "$INSTALL_DIR" ] || zs_fail "the upgrade installed into the script's directory"
grep -aqF "Install directory: $custom_win (recorded)" "$WORK/up.log" \
  || zs_fail "the upgrade's log does not name the recorded directory: $(cat "$WORK/up.log")"
echo "ok: an upgrade without /D stays in the recorded directory"

code=$(zs_run_code "\"$custom_win\\uninstall.exe\"" /S)
[ "$code" = 0 ] || zs_fail "uninstall.exe /S ended with '$code', not 0"
timeout "$(zs_limit 120)" wineserver -w || zs_fail "processes still run after the uninstall"
[ ! -e "$custom/hello.exe" ] || zs_fail "the uninstall left $custom/hello.exe"
zs_query_entry >/dev/null 2>&1 && zs_fail "the uninstall left the uninstall entry"
echo "ok: uninstall.exe /S removes the product from the given directory"

# /DIR= is the same switch.
code=$(zs_run_code "$setup1" /S "\"/DIR=$custom_win\"")
[ "$code" = 0 ] || zs_fail "Setup.exe /S /DIR=... ended with '$code', not 0"
[ -f "$custom/hello.exe" ] || zs_fail "/DIR= installed nothing into $custom"
code=$(zs_run_code "\"$custom_win\\uninstall.exe\"" /S)
[ "$code" = 0 ] || zs_fail "the second uninstall ended with '$code', not 0"
timeout "$(zs_limit 120)" wineserver -w || zs_fail "processes still run after the second uninstall"
echo "ok: /DIR= installs into the given directory"

# A relative directory: nothing at all.
code=$(zs_run_code "$setup1" /S "\"/LOG=$(zs_winpath "$WORK/rel.log")\"" /D=relative)
[ "$code" = 1639 ] || zs_fail "Setup.exe /S /D=relative ended with '$code', not 1639"
[ ! -e "$INSTALL_DIR" ] && [ ! -e "$custom/hello.exe" ] || zs_fail "/D=relative installed something"
zs_query_entry >/dev/null 2>&1 && zs_fail "/D=relative wrote the uninstall entry"
grep -aqF 'relative' "$WORK/rel.log" && grep -aqF 'it is not a full path' "$WORK/rel.log" \
  || zs_fail "the log does not say why: $(cat "$WORK/rel.log")"
echo "ok: /D=relative ends with 1639 and installs nothing"

# A product of both scopes, whose entry follows the run (HKEY_SCOPE) and
# which makes no all-users shortcut.
zs_build_example "$WORK/stage3" "$WORK/Both.exe" \
  "$ZS_NO_FINISH_SED"'
s|</InstallDir>|</InstallDir><Scope>both</Scope>|
s|Root="HKEY_LOCAL_MACHINE"|Root="HKEY_SCOPE"|
/<CreateShortcut RootPath/,/\/>/d
/\$(commonprograms)/d'
both=$(zs_winpath "$WORK/Both.exe")
# Its manifest asks for no elevation; the per-machine product's keeps the
# stub's request for administrator rights (wrestool, of icoutils, reads
# the manifest the loader reads).
command -v wrestool >/dev/null || zs_fail "wrestool is missing (icoutils)"
manifest_level() {  # installer
  wrestool -x --raw -t 24 -n 1 "$1" | grep -ao 'level="[A-Za-z]*"'
}
[ "$(manifest_level "$WORK/Both.exe")" = 'level="asInvoker"' ] \
  || zs_fail "the installer of a product of both scopes asks for $(manifest_level "$WORK/Both.exe")"
[ "$(manifest_level "$WORK/Setup1.exe")" = 'level="requireAdministrator"' ] \
  || zs_fail "the per-machine installer asks for $(manifest_level "$WORK/Setup1.exe")"
user_entry="HKCU\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\$PRODUCT_CODE"
programs_win=$(zs_wine_out cmd /c echo %LOCALAPPDATA% | tail -n 1)'\Programs'
user_dir_win="$programs_win\\Zerpane Example Software\\Hello Zerpane"
user_dir=$(zs_cpath "${user_dir_win#C:\\}")

out=$(zs_wine_out "$RESTRICTED" "$(zs_winpath "$WORK/Both.exe")" /CURRENTUSER /S "/LOG=$(zs_winpath "$WORK/user.log")")
code=$?
echo "what the system answered: $(grep -a 'restricted token' <<<"$out")"
[ "$code" = 0 ] || zs_fail "the per-user install ended with '$code', not 0: $out $(cat "$WORK/user.log" 2>/dev/null)"
[ -f "$user_dir/hello.exe" ] || zs_fail "nothing was installed under $user_dir_win"
[ "$(entry_value "$user_entry" InstallLocation)" = "$user_dir_win" ] \
  || zs_fail "the entry under HKCU does not name $user_dir_win"
zs_query_entry >/dev/null 2>&1 && zs_fail "the per-user install wrote the machine's uninstall entry"
grep -aqF "scope: per-user" "$WORK/user.log" || zs_fail "the log does not say per-user: $(cat "$WORK/user.log")"
code=$(zs_run_code "\"$user_dir_win\\uninstall.exe\"" /S)
[ "$code" = 0 ] || zs_fail "the per-user uninstall ended with '$code', not 0"
timeout "$(zs_limit 120)" wineserver -w || zs_fail "processes still run after the per-user uninstall"
[ ! -e "$user_dir/hello.exe" ] || zs_fail "the per-user uninstall left the files"
echo "ok: /CURRENTUSER without administrator rights installs for the user"

# Without a switch the scope follows the rights the started installer
# sees: per user where the restricted token holds in the child, per
# machine where the system gives the child its parent's rights. Either is
# right; the test says which this system did, and that the run went
# through.
out=$(zs_wine_out "$RESTRICTED" "$(zs_winpath "$WORK/Both.exe")" /S "/LOG=$(zs_winpath "$WORK/rights.log")")
code=$?
[ "$code" = 0 ] || zs_fail "the restricted install without a switch ended with '$code': $(cat "$WORK/rights.log" 2>/dev/null)"
echo "what the started installer saw: $(grep -a 'The scope follows' "$WORK/rights.log" | tail -n 1 | tr -d '\r')"
if grep -aqF "scope: per-user" "$WORK/rights.log"; then
  code=$(zs_run_code "\"$user_dir_win\\uninstall.exe\"" /S)
else
  code=$(zs_run_code "\"$INSTALL_WIN\\uninstall.exe\"" /S)
fi
[ "$code" = 0 ] || zs_fail "the uninstall after the restricted install ended with '$code'"
timeout "$(zs_limit 120)" wineserver -w || zs_fail "processes still run after that uninstall"

code=$(zs_run_code "$both" /ALLUSERS /S)
[ "$code" = 0 ] || zs_fail "the per-machine install ended with '$code', not 0"
[ -f "$INSTALL_DIR/hello.exe" ] || zs_fail "the per-machine install put nothing into $INSTALL_WIN"
[ "$(entry_value "$UNINSTALL_KEY" InstallLocation)" = "$INSTALL_WIN" ] \
  || zs_fail "the per-machine install wrote no entry under HKLM"
zs_wine_out reg query "$user_entry" >/dev/null 2>&1 && zs_fail "the per-machine install wrote an entry under HKCU"
echo "ok: /ALLUSERS by an administrator installs for the machine"
