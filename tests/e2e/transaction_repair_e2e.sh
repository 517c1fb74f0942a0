#!/usr/bin/env bash
# Repair and verification against the install record. /VERIFY ends with 0
# when every installed file matches the record, else with 1603 and a log
# line for each difference; "/REPAIR /S" puts back files that are missing
# or changed (0). A repair without an installed product ends with 1605, one
# by an installer of another version than the installed one with 1638.
#
#   transaction_repair_e2e.sh SOURCE_DIR BUILD_DIR PREFIX_KIND
set -uo pipefail
. "$(dirname "$0")/install_lib.sh"
zs_with_display "$0" "$@"
zs_e2e_init "$1" "$2" "$3" transaction-repair
zs_example_paths
start=$SECONDS

zs_build_example "$WORK/stage" "$WORK/Setup.exe" "$ZS_NO_FINISH_SED"
setup=$(zs_winpath "$WORK/Setup.exe")
product="$WORK/stage/PackageFiles/Product"
run() {  # log args...
  zs_run_code "$setup" "/LOG=$(zs_winpath "$WORK/$1")" "${@:2}"
}

code=$(run norepair.log /REPAIR /S)
[ "$code" = 1605 ] || zs_fail "a repair with nothing installed ended with '$code', not 1605: $(cat "$WORK/norepair.log")"
[ ! -e "$INSTALL_DIR" ] || zs_fail "a repair with nothing installed made $INSTALL_DIR"
echo "ok: a repair with nothing installed (1605)"

code=$(run install.log /S)
[ "$code" = 0 ] || zs_fail "the install ended with '$code', not 0: $(cat "$WORK/install.log")"
code=$(run verify-clean.log /VERIFY)
[ "$code" = 0 ] || zs_fail "the verification of a fresh install ended with '$code', not 0: $(cat "$WORK/verify-clean.log")"

rm "$INSTALL_DIR/readme.txt"
printf 'changed by hand\r\n' >>"$INSTALL_DIR/docs/changes.txt"
code=$(run verify.log /VERIFY)
[ "$code" = 1603 ] || zs_fail "the verification of a damaged install ended with '$code', not 1603: $(cat "$WORK/verify.log")"
for line in "Verify: Missing: $INSTALL_WIN\\readme.txt" "Verify: Changed: $INSTALL_WIN\\docs\\changes.txt"; do
  grep -aqF "$line" "$WORK/verify.log" || zs_fail "the log lacks '$line': $(cat "$WORK/verify.log")"
done
[ "$(grep -acE 'Verify: (Missing|Changed)' "$WORK/verify.log")" = 2 ] \
  || zs_fail "the verification reports other differences: $(grep -a 'Verify: ' "$WORK/verify.log")"
echo "ok: /VERIFY names the missing and the changed file (1603)"

code=$(run repair.log /REPAIR /S)
[ "$code" = 0 ] || zs_fail "the repair ended with '$code', not 0: $(cat "$WORK/repair.log")"
cmp -s "$product/readme.txt" "$INSTALL_DIR/readme.txt" || zs_fail "the repair did not put readme.txt back"
cmp -s "$product/docs/changes.txt" "$INSTALL_DIR/docs/changes.txt" || zs_fail "the repair did not restore changes.txt"
code=$(run verify-repaired.log /VERIFY)
[ "$code" = 0 ] || zs_fail "the verification after the repair ended with '$code', not 0: $(cat "$WORK/verify-repaired.log")"
echo "ok: /REPAIR /S restores the files (0) and /VERIFY finds them as installed (0)"

zs_build_example "$WORK/other" "$WORK/Other.exe" "$ZS_NO_FINISH_SED
s|<Version>1.0.0.1</Version>|<Version>1.0.0.2</Version>|"
rm "$INSTALL_DIR/readme.txt"
code=$(zs_run_code "$(zs_winpath "$WORK/Other.exe")" /REPAIR /S "/LOG=$(zs_winpath "$WORK/other.log")")
[ "$code" = 1638 ] || zs_fail "a repair by another version ended with '$code', not 1638: $(cat "$WORK/other.log")"
[ ! -e "$INSTALL_DIR/readme.txt" ] || zs_fail "the repair by another version changed the installed files"
echo "ok: a repair by an installer of another version (1638)"
echo "transaction repair: ok ($((SECONDS - start)) s)"
