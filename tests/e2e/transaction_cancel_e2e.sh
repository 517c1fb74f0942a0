#!/usr/bin/env bash
# Cancel in the wizard while the install list runs: the button is disabled
# at once and the text says the changes are being undone; the run stops
# after its current step (the log shows no later one), rolls back what the
# steps before did (files, folders) and the wizard ends with 1602, the
# machine as it was.
#
#   transaction_cancel_e2e.sh SOURCE_DIR BUILD_DIR PREFIX_KIND
set -uo pipefail
. "$(dirname "$0")/install_lib.sh"
zs_with_display "$0" "$@"
zs_e2e_init "$1" "$2" "$3" transaction-cancel
zs_example_paths
start=$SECONDS

# The run blocks after it has copied the product's files and the program.
zs_gate_init
zs_build_example "$WORK/stage" "$WORK/Setup.exe" "$ZS_NO_FINISH_SED
/PackageFiles\\\\Bin\\\\hello.exe\"/a $ZS_GATE_ELEMENT"
grep -q 'gate.bat' "$WORK/stage/PackageFiles/SetupScript.xml" || zs_fail "the gate is not in the script"
ZS_STATE_DIRS=("$PF_DIR" "$(zs_cpath ProgramData)")
ZS_STATE_KEYS=("$UNINSTALL_KEY" "$RECORD_KEY")
zs_machine_state >"$WORK/before"

driver() { zs_wine_out "$DRIVER" --timeout "$(zs_limit 60)" "$@"; }

zs_launch "$WORK/code" "$(zs_winpath "$WORK/Setup.exe")" "/LOG=$(zs_winpath "$WORK/cancel.log")"
driver wait-visible 1002 >/dev/null || zs_fail "no wizard"
driver click 1002 >/dev/null || zs_fail "could not click Install"
zs_gate_reached "$(zs_limit 120)" || zs_fail "the run did not reach its blocking step: $(cat "$WORK/cancel.log")"
[ -f "$INSTALL_DIR/hello.exe" ] && [ -f "$INSTALL_DIR/docs/changes.txt" ] || zs_fail "the steps before the gate did not copy the files"

driver click 1003 >/dev/null || zs_fail "could not click Cancel"
driver wait-text 1001 "Cancelling: undoing the changes made so far..." >/dev/null \
  || zs_fail "the wizard does not say that it undoes the changes: $(driver show)"
page=$(driver show) || zs_fail "the wizard went away before the run stopped"
grep -qE $'^1003\t[a-z]+\tdisabled\t' <<<"$page" || { echo "$page" >&2; zs_fail "Cancel is still enabled"; }
echo "ok: Cancel is disabled and the wizard says it undoes the changes"

zs_gate_open
zs_wait_code "$WORK/code" 1602 "an install cancelled while it ran"
# No step after the one that ran when Cancel came.
gate_step=$(grep -a 'gate.bat' "$WORK/cancel.log" | sed -n 's|.*Action \([0-9]*\)/.*|\1|p' | head -n 1)
[ -n "$gate_step" ] || zs_fail "the log does not show the blocking step: $(cat "$WORK/cancel.log")"
grep -aq "Action $((gate_step + 1))/" "$WORK/cancel.log" && zs_fail "the run went on after Cancel: $(cat "$WORK/cancel.log")"
zs_machine_state >"$WORK/after"
zs_expect_same_state "a cancelled install" "$WORK/before" "$WORK/after"
grep -aq 'The run did not complete; its changes are undone: ' "$WORK/cancel.log" \
  && grep -aqE 'Rolled back [0-9]+ changes in [0-9]+ ms' "$WORK/cancel.log" \
  || zs_fail "the log does not tell the rollback: $(cat "$WORK/cancel.log")"
zs_expect_no_journal "a cancelled install"
echo "ok: the cancelled run is rolled back (1602)"
echo "transaction cancel: ok ($((SECONDS - start)) s)"
