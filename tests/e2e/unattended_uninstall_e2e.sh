#!/usr/bin/env bash
# The uninstaller's exit code tells what happened, and only when it has
# happened: "uninstall.exe /S" waits for its temporary copy and passes its
# code on. An uninstall list that fails part-way (a folder stands where it
# deletes a file) ends with 1603 and keeps the uninstaller in
# place for another try; a normal uninstall ends with 0 with the directory
# already gone. Nothing of either process stays in %TEMP%. "Setup.exe
# /UNINSTALL /S" started from any other folder keeps its own file.
#
#   unattended_uninstall_e2e.sh SOURCE_DIR BUILD_DIR PREFIX_KIND
set -uo pipefail
. "$(dirname "$0")/install_lib.sh"
zs_with_display "$0" "$@"
zs_e2e_init "$1" "$2" "$3" unattended-uninstall
zs_example_paths
start=$SECONDS

# No finish list: the program it starts would hold the installation
# directory.
zs_build_example "$WORK/stage" "$WORK/Setup.exe" \
  '/<Action name="Install Finish">/,/<\/Action>/{/<StartProcess/d}'
setup=$(zs_winpath "$WORK/Setup.exe")
uninstaller="\"$INSTALL_WIN\\uninstall.exe\""

no_leftovers() {  # label
  timeout "$(zs_limit 120)" wineserver -w || zs_fail "$1: processes still run after $(zs_limit 120) s"
  local left
  left=$(zs_temp_leftovers 'Uninstallation_*'; zs_temp_leftovers 'ZerpaneV2Package_*')
  [ -z "$left" ] || zs_fail "$1: left in %TEMP%: $left"
}

code=$(zs_run_code "$setup" /S)
[ "$code" = 0 ] || zs_fail "Setup.exe /S ended with '$code', not 0"

# A folder where the list deletes a file: that step fails, after others.
rm "$INSTALL_DIR/readme.txt" && mkdir "$INSTALL_DIR/readme.txt"
code=$(zs_run_code "$uninstaller" /S "/LOG=$(zs_winpath "$WORK/failed.log")")
[ "$code" = 1603 ] || zs_fail "a failing uninstall ended with '$code', not 1603"
[ -f "$INSTALL_DIR/uninstall.exe" ] || zs_fail "the failed uninstall took the uninstaller away"
zs_query_entry >/dev/null || zs_fail "the failed uninstall removed the uninstall entry"
grep -aq 'The uninstaller passes on exit code 1603' "$WORK/failed.log" \
  || zs_fail "the launcher's line is missing: $(cat "$WORK/failed.log")"
no_leftovers "failed uninstall"
echo "ok: an uninstall that fails part-way ends with 1603"

rmdir "$INSTALL_DIR/readme.txt"
code=$(zs_run_code "$uninstaller" /S)
# Checked before anything else may finish: the code came after the work.
[ ! -e "$INSTALL_DIR" ] || zs_fail "uninstall.exe /S returned before the directory was gone: $(find "$INSTALL_DIR")"
[ "$code" = 0 ] || zs_fail "uninstall.exe /S ended with '$code', not 0"
zs_query_entry >/dev/null && zs_fail "the uninstall entry is still there"
no_leftovers "uninstall"
# The default log carries the product's name; the copy wrote it.
# Names sort by their start time (the listing comes in directory order):
# the newest is the uninstall's.
log=$(zs_temp_leftovers 'Hello Zerpane_*.log' | sort | tail -n 1)
[ -n "$log" ] || zs_fail "no log 'Hello Zerpane_*.log' in %TEMP%"
grep -aq 'Exit code: 0 (success)' "$log" || zs_fail "the log lacks the exit code: $(cat "$log")"
grep -aq 'The uninstaller passes on exit code 0' "$log" || zs_fail "the launcher's line is missing: $(cat "$log")"
echo "ok: uninstall.exe /S ends with 0 once the product is gone"

mkdir -p "$WORK/Downloads"
cp "$WORK/Setup.exe" "$WORK/Downloads/Setup.exe"
code=$(zs_run_code "$(zs_winpath "$WORK/Downloads/Setup.exe")" /UNINSTALL /S)
no_leftovers "Setup.exe /UNINSTALL"
[ -f "$WORK/Downloads/Setup.exe" ] || zs_fail "Setup.exe /UNINSTALL /S deleted its own file (exit code $code)"
echo "ok: Setup.exe /UNINSTALL /S keeps its own file (exit code $code)"
echo "unattended uninstall: ok ($((SECONDS - start)) s)"
