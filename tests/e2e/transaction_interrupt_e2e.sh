#!/usr/bin/env bash
# An installer killed half-way leaves its files, its journal in %TEMP% and
# the pointer to it in the registry behind; the next installer of the
# product rolls that run back first (and says so in its log), then
# installs: the machine ends as after a clean install, with no journal,
# and matches its install record.
#
#   transaction_interrupt_e2e.sh SOURCE_DIR BUILD_DIR PREFIX_KIND
set -uo pipefail
. "$(dirname "$0")/install_lib.sh"
zs_with_display "$0" "$@"
zs_e2e_init "$1" "$2" "$3" transaction-interrupt
zs_example_paths
start=$SECONDS

# The run blocks after it has copied the product's files and the program.
zs_gate_init
zs_build_example "$WORK/stage" "$WORK/Gated.exe" "$ZS_NO_FINISH_SED
/PackageFiles\\\\Bin\\\\hello.exe\"/a $ZS_GATE_ELEMENT"
grep -q 'gate.bat' "$WORK/stage/PackageFiles/SetupScript.xml" || zs_fail "the gate is not in the script"
setup=$(zs_winpath "$WORK/Gated.exe")
ZS_STATE_DIRS=("$PF_DIR" "$(zs_cpath ProgramData)")
# The install record holds times: /VERIFY checks it against the machine.
ZS_STATE_KEYS=("$UNINSTALL_KEY")

# What a clean install leaves.
zs_gate_open
code=$(zs_run_code "$setup" /S)
[ "$code" = 0 ] || zs_fail "the clean install ended with '$code', not 0"
zs_machine_state --no-times >"$WORK/clean"
code=$(zs_run_code "\"$INSTALL_WIN\\uninstall.exe\"" /S)
[ "$code" = 0 ] || zs_fail "the uninstall ended with '$code', not 0"
timeout "$(zs_limit 120)" wineserver -w || zs_fail "the uninstall's processes did not end"
[ ! -e "$INSTALL_DIR" ] || zs_fail "the uninstall left $(find "$INSTALL_DIR")"

# The installer killed while its list waits at the gate.
zs_gate_close
zs_launch "$WORK/killed.code" "$setup" /S "/LOG=$(zs_winpath "$WORK/killed.log")"
zs_gate_reached "$(zs_limit 120)" || zs_fail "the run did not reach its blocking step: $(cat "$WORK/killed.log")"
pids=$(zs_prefix_pids 'Gated\.exe')
[ -n "$pids" ] || zs_fail "no installer process to kill"
# shellcheck disable=SC2086
kill -9 $pids
zs_gate_open
zs_wait_code "$WORK/killed.code" any "the killed installer"
[ -f "$INSTALL_DIR/hello.exe" ] && [ ! -e "$INSTALL_DIR/uninstall.exe" ] || zs_fail "the killed run did not leave a half-made install"
zs_query_entry >/dev/null 2>&1 && zs_fail "the killed run wrote the uninstall entry before its gate"
journal=$(zs_temp_leftovers 'ZerpaneV2Journal_*')
[ -n "$journal" ] && [ -s "$journal/journal" ] || zs_fail "the killed run left no journal in %TEMP%"
zs_reg_state "$POINTER_KEY" | grep -qF "$PRODUCT_CODE" \
  || zs_fail "the killed run left no pointer to its journal"
echo "ok: the killed installer left a half-made install"

code=$(zs_run_code "$setup" /S "/LOG=$(zs_winpath "$WORK/again.log")")
[ "$code" = 0 ] || zs_fail "the install after the killed one ended with '$code', not 0: $(cat "$WORK/again.log")"
grep -aqE 'An interrupted run of this product was found: rolling back its [0-9]+ changes \(' "$WORK/again.log" \
  && grep -aq 'The interrupted run was rolled back: ' "$WORK/again.log" \
  || zs_fail "the log does not tell the rollback of the interrupted run: $(cat "$WORK/again.log")"
zs_machine_state --no-times >"$WORK/again"
zs_expect_same_state "the install after an interrupted one" "$WORK/clean" "$WORK/again"
zs_expect_no_journal "the install after an interrupted one"
code=$(zs_run_code "$setup" /VERIFY "/LOG=$(zs_winpath "$WORK/verify.log")")
[ "$code" = 0 ] || zs_fail "the install after an interrupted one does not match its record ('$code'): $(cat "$WORK/verify.log")"
echo "ok: the next installer rolls the interrupted run back and installs"
echo "transaction interrupt: ok ($((SECONDS - start)) s)"
