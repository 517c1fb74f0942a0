#!/usr/bin/env bash
# The installer and a small drive D: (a tmpfs). A product larger than the
# drive is refused before the first change (1603, the log names what it
# needs and what is free, nothing is written on D: nor anywhere else). A drive that fills up
# while the list runs makes the next copy fail with the system's message
# for a full disk; the run rolls back and leaves nothing on D: but what
# filled it.
#
#   transaction_disk_e2e.sh SOURCE_DIR BUILD_DIR PREFIX_KIND
set -uo pipefail
. "$(dirname "$0")/install_lib.sh"
zs_with_display "$0" "$@"
zs_e2e_init "$1" "$2" "$3" transaction-disk
zs_example_paths
start=$SECONDS

zs_tmpfs_drive d 4m
on_d="$ZS_NO_FINISH_SED
s|<InstallDir>.*</InstallDir>|<InstallDir>D:\\\\Hello Zerpane</InstallDir>|"
left_on_d() { find "$DRIVE_DIR" -mindepth 1 ! -path "$DRIVE_DIR/filler"; }

# A product with 6 MB that do not compress.
zs_stage_example "$WORK/large" "$on_d"
head -c 6M /dev/urandom >"$WORK/large/PackageFiles/Product/large.bin"
zs_pack "$WORK/large" "$WORK/Large.exe"
ZS_STATE_DIRS=("$PF_DIR" "$(zs_cpath ProgramData)" "$DRIVE_DIR")
ZS_STATE_KEYS=("$UNINSTALL_KEY" "$RECORD_KEY")
zs_machine_state >"$WORK/before"
code=$(zs_run_code "$(zs_winpath "$WORK/Large.exe")" /S "/LOG=$(zs_winpath "$WORK/large.log")")
[ "$code" = 1603 ] || zs_fail "the product larger than D: ended with '$code', not 1603: $(cat "$WORK/large.log")"
grep -aqE 'needs [0-9]+ bytes on D:, [0-9]+ free' "$WORK/large.log" \
  || zs_fail "the log does not say what the product needs on D: $(cat "$WORK/large.log")"
[ -z "$(left_on_d)" ] || zs_fail "the refused install wrote on D: $(left_on_d)"
zs_machine_state >"$WORK/after"
zs_expect_same_state "a product larger than its drive" "$WORK/before" "$WORK/after"
echo "ok: a product larger than its drive is refused before any change (1603)"

# A product that fits, with the drive filled from outside while the list
# waits after its first copy.
zs_gate_init
zs_build_example "$WORK/fits" "$WORK/Fits.exe" "$on_d
/PackageFiles\\\\Bin\\\\hello.exe\"/i $ZS_GATE_ELEMENT"
grep -q 'gate.bat' "$WORK/fits/PackageFiles/SetupScript.xml" || zs_fail "the gate is not in the script"
zs_launch "$WORK/fits.code" "$(zs_winpath "$WORK/Fits.exe")" /S "/LOG=$(zs_winpath "$WORK/fits.log")"
zs_gate_reached "$(zs_limit 120)" || zs_fail "the run did not reach its blocking step: $(cat "$WORK/fits.log")"
[ -f "$DRIVE_DIR/Hello Zerpane/readme.txt" ] || zs_fail "the first copy did not write on D:"
dd if=/dev/zero of="$DRIVE_DIR/filler" bs=4k 2>/dev/null
[ "$(df --output=avail -B1 "$DRIVE_DIR" | tail -n 1 | tr -d ' ')" = 0 ] || zs_fail "D: could not be filled: $(df "$DRIVE_DIR")"
zs_gate_open
zs_wait_code "$WORK/fits.code" 1603 "an install onto a drive that filled up"
[ -z "$(left_on_d)" ] || zs_fail "the rolled back install left on D: $(left_on_d)"
zs_query_entry >/dev/null 2>&1 && zs_fail "the rolled back install left its uninstall entry"
# ERROR_DISK_FULL with the system's message: "Disk full." under Wine 8,
# "There is not enough space on the disk." under Windows.
grep -aqE '0x00000070 \((Disk full|There is not enough space on the disk)' "$WORK/fits.log" \
  || zs_fail "the log does not give the system's message for a full disk: $(cat "$WORK/fits.log")"
# The rollback names the full disk as its reason, not the abort it caused.
grep -aqE 'The run did not complete; its changes are undone: 0x00000070' "$WORK/fits.log" \
  || zs_fail "the rollback does not name the full disk: $(cat "$WORK/fits.log")"
grep -aq 'Write fault' "$WORK/fits.log" && zs_fail "the log calls a full disk a write fault: $(cat "$WORK/fits.log")"
grep -aqE 'Rolled back [0-9]+ changes in [0-9]+ ms' "$WORK/fits.log" || zs_fail "the log does not tell the rollback: $(cat "$WORK/fits.log")"
zs_expect_no_journal "an install onto a drive that filled up"
echo "ok: a drive that fills up during the run: the run rolls back (1603)"
echo "transaction disk: ok ($((SECONDS - start)) s)"
