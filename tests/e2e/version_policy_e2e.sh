#!/usr/bin/env bash
# What the installed version decides, for unattended runs of the example
# product in versions 1.0.0.1 and 1.0.0.2: /UPGRADE and /UNINSTALL with
# nothing installed end with 1605 and run nothing; the installer writes the
# uninstall entry itself (InstallLocation, QuietUninstallString, a measured
# EstimatedSize); /UPGRADE goes from v1 to v2; v2 over v2 repairs; v1 /S
# over v2 ends with 1638 and leaves v2's files and entry as they were;
# "uninstall.exe /S" removes the entry; /ALLOWDOWNGRADE installs v1 over v2.
#
#   version_policy_e2e.sh SOURCE_DIR BUILD_DIR PREFIX_KIND
set -uo pipefail
. "$(dirname "$0")/install_lib.sh"
zs_with_display "$0" "$@"
zs_e2e_init "$1" "$2" "$3" version-policy
zs_example_paths
start=$SECONDS

zs_build_example "$WORK/v1" "$WORK/V1.exe" "$ZS_NO_FINISH_SED"
zs_build_example "$WORK/v2" "$WORK/V2.exe" "$ZS_NO_FINISH_SED
s|<Version>1.0.0.1</Version>|<Version>1.0.0.2</Version>|"
grep -q '<Version>1.0.0.2</Version>' "$WORK/v2/PackageFiles/SetupScript.xml" || zs_fail "version 2 was not staged"
ZS_STATE_DIRS=("$PF_DIR")
ZS_STATE_KEYS=("$UNINSTALL_KEY" "$RECORD_KEY")

run() {  # installer log args...
  zs_run_code "$(zs_winpath "$WORK/$1")" "/LOG=$(zs_winpath "$WORK/$2")" "${@:3}"
}
expect_log() {  # log text label
  grep -aqF "$2" "$WORK/$1" || zs_fail "$3: the log does not say '$2': $(cat "$WORK/$1")"
}
expect_version() {  # version label
  zs_query_entry | tr -s ' \t' ' ' | grep -qxF " DisplayVersion REG_SZ $1" \
    || zs_fail "$2: the entry does not hold version $1: $(zs_query_entry)"
}

# Nothing installed.
code=$(run V2.exe upgrade-none.log /UPGRADE /S)
[ "$code" = 1605 ] || zs_fail "/UPGRADE /S with nothing installed ended with '$code', not 1605"
expect_log upgrade-none.log '/UPGRADE needs an installed version: the product is not installed' "/UPGRADE"
code=$(run V1.exe uninstall-none.log /UNINSTALL /S)
[ "$code" = 1605 ] || zs_fail "/UNINSTALL /S with nothing installed ended with '$code', not 1605"
expect_log uninstall-none.log 'The product is not installed: there is nothing to uninstall' "/UNINSTALL"
grep -aqE '(KillProcess|DelFile|DelDir): ' "$WORK/uninstall-none.log" \
  && zs_fail "/UNINSTALL with nothing installed ran steps: $(cat "$WORK/uninstall-none.log")"
[ ! -e "$INSTALL_DIR" ] || zs_fail "something was installed: $(find "$INSTALL_DIR")"
zs_query_entry >/dev/null 2>&1 && zs_fail "an uninstall entry was written"
echo "ok: /UPGRADE and /UNINSTALL with nothing installed end with 1605 and change nothing"

code=$(run V1.exe v1.log /S)
[ "$code" = 0 ] || zs_fail "the install of version 1 ended with '$code', not 0: $(cat "$WORK/v1.log")"
expect_log v1.log 'Installed version: none; this installer: 1.0.0.1' "the first install"
entry=$(zs_query_entry | tr -s ' \t' ' ') || zs_fail "no uninstall entry after the install"
for line in "InstallLocation REG_SZ $INSTALL_WIN" "QuietUninstallString REG_SZ \"$INSTALL_WIN\\uninstall.exe\" /S" \
            "UninstallString REG_SZ \"$INSTALL_WIN\\uninstall.exe\"" "DisplayVersion REG_SZ 1.0.0.1" \
            "NoModify REG_DWORD 0x1"; do
  grep -qxF " $line" <<<"$entry" || zs_fail "the entry lacks '$line': $entry"
done
kib=$(sed -n 's/^ EstimatedSize REG_DWORD 0x\([0-9a-f]*\)$/\1/p' <<<"$entry")
[ -n "$kib" ] && [ $((16#$kib)) -gt 0 ] || zs_fail "the entry has no EstimatedSize above 0: $entry"
# The installed files' size: the installer's own copy as uninstall.exe included.
bytes=$(find "$INSTALL_DIR" -type f -printf '%s\n' | awk '{ s += $1 } END { print s }')
[ $((16#$kib)) -ge $((bytes / 1024)) ] || zs_fail "EstimatedSize $((16#$kib)) KiB is below the installed $bytes bytes"
echo "ok: the installer wrote the uninstall entry ($((16#$kib)) KiB)"

code=$(run V2.exe upgrade.log /UPGRADE /S)
[ "$code" = 0 ] || zs_fail "/UPGRADE /S from version 1 ended with '$code', not 0: $(cat "$WORK/upgrade.log")"
expect_log upgrade.log 'Installed version: 1.0.0.1' "the upgrade"
expect_version 1.0.0.2 "the upgrade"
code=$(run V2.exe repair.log /S)
[ "$code" = 0 ] || zs_fail "version 2 over itself ended with '$code', not 0"
expect_log repair.log 'Version 1.0.0.2 is installed already: this install repairs it' "the same version"
echo "ok: /UPGRADE from version 1 to 2, and version 2 over itself repairs"

zs_machine_state >"$WORK/v2.state"
code=$(run V1.exe downgrade.log /S)
[ "$code" = 1638 ] || zs_fail "version 1 /S over version 2 ended with '$code', not 1638"
expect_log downgrade.log 'A newer version is installed: 1.0.0.2' "the refused downgrade"
expect_log downgrade.log 'this installer has 1.0.0.1' "the refused downgrade"
zs_machine_state >"$WORK/refused.state"
zs_expect_same_state "a refused downgrade" "$WORK/v2.state" "$WORK/refused.state"
expect_version 1.0.0.2 "the refused downgrade"
echo "ok: a silent downgrade ends with 1638 and leaves version 2 as it was"

code=$(zs_run_code "\"$INSTALL_WIN\\uninstall.exe\"" /S)
[ "$code" = 0 ] || zs_fail "uninstall.exe /S ended with '$code', not 0"
zs_query_entry >/dev/null 2>&1 && zs_fail "the uninstall left the entry: $(zs_query_entry)"
[ ! -e "$INSTALL_DIR" ] || zs_fail "the uninstall left $(find "$INSTALL_DIR")"
timeout "$(zs_limit 120)" wineserver -w || zs_fail "the uninstall's processes did not end"
echo "ok: uninstall.exe /S removes the entry"

code=$(run V2.exe v2.log /S)
[ "$code" = 0 ] || zs_fail "the install of version 2 ended with '$code', not 0"
code=$(run V1.exe allowed.log /S /ALLOWDOWNGRADE)
[ "$code" = 0 ] || zs_fail "version 1 /S /ALLOWDOWNGRADE over version 2 ended with '$code', not 0: $(cat "$WORK/allowed.log")"
expect_log allowed.log '/ALLOWDOWNGRADE: it is replaced by 1.0.0.1' "the allowed downgrade"
expect_version 1.0.0.1 "the allowed downgrade"
echo "ok: /ALLOWDOWNGRADE installs version 1 over version 2"
echo "version policy: ok ($((SECONDS - start)) s)"
