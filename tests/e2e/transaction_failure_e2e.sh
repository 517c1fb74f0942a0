#!/usr/bin/env bash
# A run that fails leaves the machine as it was. An install whose last
# element fails (a certificate file that holds text) over a machine where
# the install replaces a file and deletes a read-only file, a registry value
# and a key: 1603, the files back with their bytes, mode and time, the
# value and key back, no new file, folder, shortcut or uninstall entry, and the log says
# what was undone. An upgrade from v1 to v2 that fails half-way leaves v1's
# files, entry and install record as they were. An upgrade that completes
# removes the file and the registry value v1 installed and v2 does not,
# and keeps a file of v1 the user changed.
#
#   transaction_failure_e2e.sh SOURCE_DIR BUILD_DIR PREFIX_KIND
set -uo pipefail
. "$(dirname "$0")/install_lib.sh"
zs_with_display "$0" "$@"
zs_e2e_init "$1" "$2" "$3" transaction-failure
zs_example_paths
start=$SECONDS

test_key="$SOFTWARE_KEY\\Zerpane Example Test"
ZS_STATE_DIRS=("$PF_DIR" "$(zs_cpath ProgramData)")
ZS_STATE_KEYS=("$UNINSTALL_KEY" "$test_key" "$RECORD_KEY")
# The product's registry view names the key without Wow6432Node.
test_key_sed='SOFTWARE\\Zerpane Example Test'
product_files='/<File Src="$(srcroot)PackageFiles\\Product\\\*"/'
bad_cert='<RegCertFile Src="$(srcroot)PackageFiles\\Product\\readme.txt"/>'
# The install list's last element ends with this line.
last_value='/^ *Src="$(InstallDir)\\hello\.exe"\/>/'
# The element needs its progress text.
cert_text='/<ActionDescString>/a <RegCertFile><zh_cn>正在添加证书 $[src]</zh_cn><zh_tw>正在新增憑證 $[src]</zh_tw><en_us>Adding the certificate $[src]</en_us></RegCertFile>'

run() {  # installer log args...
  zs_run_code "$(zs_winpath "$1")" /S "/LOG=$(zs_winpath "$WORK/$2")" "${@:3}"
}
expect_rolled_back() {  # log label
  grep -aq 'The run did not complete; its changes are undone: ' "$WORK/$1" \
    && grep -aqE 'Rolled back [0-9]+ changes in [0-9]+ ms' "$WORK/$1" \
    || zs_fail "$2: the log does not tell the rollback: $(cat "$WORK/$1")"
  zs_expect_no_journal "$2"
}

# The install: its list deletes a value and a key that exist, and ends
# with an element that fails.
zs_build_example "$WORK/failing" "$WORK/Failing.exe" "$ZS_NO_FINISH_SED
$cert_text
${product_files}a <DelFile Src=\"\$(InstallDir)\\\\notes.txt\"/>\\
<DelRegister Root=\"HKEY_LOCAL_MACHINE\" SubKey=\"$test_key_sed\" ValueName=\"Old\"/>\\
<DelRegister Root=\"HKEY_LOCAL_MACHINE\" SubKey=\"$test_key_sed\\\\Sub\"/>
${last_value}a $bad_cert"
grep -q '<RegCertFile' "$WORK/failing/PackageFiles/SetupScript.xml" && grep -qF '<DelFile Src="$(InstallDir)\notes.txt"/>' "$WORK/failing/PackageFiles/SetupScript.xml" \
  || zs_fail "the failing install's script was not changed"

mkdir -p "$INSTALL_DIR"
printf 'the readme that was there before\r\n' >"$INSTALL_DIR/readme.txt"
chmod 600 "$INSTALL_DIR/readme.txt"
touch -d '2021-03-04 05:06:07' "$INSTALL_DIR/readme.txt"
# A read-only file the list deletes.
printf 'notes of the user\r\n' >"$INSTALL_DIR/notes.txt"
touch -d '2020-02-03 04:05:06' "$INSTALL_DIR/notes.txt"
chmod 444 "$INSTALL_DIR/notes.txt"
zs_batch "reg add \"$test_key\" /v Old /t REG_SZ /d \"from before\" /f" \
  "reg add \"$test_key\\Sub\" /v Inner /t REG_DWORD /d 7 /f" \
  "reg add \"$test_key\\Sub\\Deeper\" /v Bytes /t REG_BINARY /d 0a0b0c /f" >/dev/null
zs_machine_state >"$WORK/before" || zs_fail "no state before the install"
grep -q 'Old' "$WORK/before" && grep -q 'Deeper' "$WORK/before" || zs_fail "the registry was not prepared: $(cat "$WORK/before")"

code=$(run "$WORK/Failing.exe" failing.log)
[ "$code" = 1603 ] || zs_fail "the failing install ended with '$code', not 1603: $(cat "$WORK/failing.log")"
zs_machine_state >"$WORK/after"
zs_expect_same_state "a failed install" "$WORK/before" "$WORK/after"
expect_rolled_back failing.log "a failed install"
grep -aqE 'DelFile: .*notes\.txt.* -> 0x00000000' "$WORK/failing.log" \
  || zs_fail "the read-only file was not deleted before the failure: $(cat "$WORK/failing.log")"
echo "ok: an install that fails at its last element leaves the machine as it was (1603)"

# Version 1 installs two files and a registry value that version 2 no
# longer has; version 2 brings another readme.
v1_sed="$ZS_NO_FINISH_SED
${last_value}a <AddRegister Root=\"HKEY_LOCAL_MACHINE\" SubKey=\"$test_key_sed\" ValueName=\"V1Only\" ValueType=\"REG_SZ\" ValueData=\"one\"/>"
zs_stage_example "$WORK/v1" "$v1_sed"
printf 'dropped in version 2\r\n' >"$WORK/v1/PackageFiles/Product/extra.txt"
printf '[settings]\r\ncolour=blue\r\n' >"$WORK/v1/PackageFiles/Product/settings.ini"
zs_pack "$WORK/v1" "$WORK/V1.exe"
v2_sed="$ZS_NO_FINISH_SED
s|<Version>1.0.0.1</Version>|<Version>1.0.0.2</Version>|"
zs_stage_example "$WORK/v2" "$v2_sed"
printf 'Hello Zerpane 2\r\n' >"$WORK/v2/PackageFiles/Product/readme.txt"
zs_pack "$WORK/v2" "$WORK/V2.exe"
# Version 2 that fails after it has copied its files.
zs_stage_example "$WORK/v2bad" "$v2_sed
$cert_text
/PackageFiles\\\\Bin\\\\hello.exe\"/a $bad_cert"
grep -q '<RegCertFile' "$WORK/v2bad/PackageFiles/SetupScript.xml" || zs_fail "the failing upgrade's script was not changed"
cp "$WORK/v2/PackageFiles/Product/readme.txt" "$WORK/v2bad/PackageFiles/Product/readme.txt"
zs_pack "$WORK/v2bad" "$WORK/V2bad.exe"

code=$(run "$WORK/V1.exe" v1.log)
[ "$code" = 0 ] || zs_fail "the install of version 1 ended with '$code', not 0: $(cat "$WORK/v1.log")"
# Times differ by seconds at least from now on.
touch -d '2022-01-01 00:00:00' "$INSTALL_DIR"/*.txt "$INSTALL_DIR"/settings.ini
zs_machine_state >"$WORK/v1.state"
grep -q 'V1Only' "$WORK/v1.state" && grep -q 'DisplayVersion.*1\.0\.0\.1' "$WORK/v1.state" \
  || zs_fail "version 1 is not installed as built: $(cat "$WORK/v1.state")"

code=$(run "$WORK/V2bad.exe" v2bad.log)
[ "$code" = 1603 ] || zs_fail "the failing upgrade ended with '$code', not 1603: $(cat "$WORK/v2bad.log")"
grep -aq 'Hello Zerpane 2' "$INSTALL_DIR/readme.txt" && zs_fail "the failing upgrade left version 2's readme"
zs_machine_state >"$WORK/v2bad.state"
zs_expect_same_state "a failed upgrade" "$WORK/v1.state" "$WORK/v2bad.state"
expect_rolled_back v2bad.log "a failed upgrade"
echo "ok: an upgrade that fails half-way leaves version 1 as it was (1603)"

printf 'colour=green\r\n' >>"$INSTALL_DIR/settings.ini"
cp "$INSTALL_DIR/settings.ini" "$WORK/settings.user"
code=$(run "$WORK/V2.exe" v2.log)
[ "$code" = 0 ] || zs_fail "the upgrade ended with '$code', not 0: $(cat "$WORK/v2.log")"
[ ! -e "$INSTALL_DIR/extra.txt" ] || zs_fail "the upgrade kept extra.txt, which only version 1 installed"
cmp -s "$WORK/settings.user" "$INSTALL_DIR/settings.ini" || zs_fail "the upgrade did not keep the settings the user changed"
grep -aqF "Kept $INSTALL_WIN\\settings.ini: changed since it was installed" "$WORK/v2.log" \
  || zs_fail "the log does not say the changed file was kept: $(cat "$WORK/v2.log")"
cmp -s "$WORK/v2/PackageFiles/Product/readme.txt" "$INSTALL_DIR/readme.txt" || zs_fail "the upgrade did not bring version 2's readme"
zs_reg_state "$UNINSTALL_KEY" "$test_key" >"$WORK/v2.reg"
grep -q 'V1Only' "$WORK/v2.reg" && zs_fail "the upgrade kept the value only version 1 wrote: $(cat "$WORK/v2.reg")"
grep -q 'DisplayVersion.*1\.0\.0\.2' "$WORK/v2.reg" && grep -q 'Old.*from before' "$WORK/v2.reg" \
  || zs_fail "after the upgrade the registry is not as expected: $(cat "$WORK/v2.reg")"
echo "ok: an upgrade removes what version 2 dropped and keeps what the user changed"
echo "transaction failure: ok ($((SECONDS - start)) s)"
