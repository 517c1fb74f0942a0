#!/usr/bin/env bash
# The uninstaller's exit code tells what happened, and only when it has
# happened: "uninstall.exe /S" waits for its temporary copy and passes on
# the code the copy reports at its end. An uninstall list that fails
# part-way (a folder stands where it deletes a file) ends with 1603 and
# leaves the machine as it was, the uninstaller in place for another try; a
# copy killed while its list runs reports nothing, so the launcher ends
# with 1603 and puts its image back (Wine gives a killed process's exit
# code as 0), and a second uninstall then goes through; a normal uninstall
# ends with 0 with the directory already gone. Nothing of either process
# stays in %TEMP%. A copy started by hand with forged marks (a launcher
# that is not the installed uninstaller, a parking place that holds data or
# lies outside %TEMP%) ends with 1603 and moves nothing. "Setup.exe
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
# directory. The uninstall list starts with a step that waits until the
# file "go" exists (and says "started" first), so that the test can kill
# the copy while its list runs.
bat="$WORK/wait.bat"
printf '@echo off\r\necho started>"%s"\r\n:wait\r\nif exist "%s" exit /b 0\r\nping -n 2 127.0.0.1 >nul\r\ngoto wait\r\n' \
  "$(zs_winpath "$WORK/started")" "$(zs_winpath "$WORK/go")" >"$bat"
bat_sed=$(zs_winpath "$bat" | sed 's/\\/\\\\/g')
: >"$WORK/go"
zs_build_example "$WORK/stage" "$WORK/Setup.exe" \
  '/<Action name="Install Finish">/,/<\/Action>/{/<StartProcess/d}
/<Action name="Uninstall">/a <StartProcess Src="cmd.exe" CmdLine="/c '"$bat_sed"'" Silent="true" Wait="true"/>'
setup=$(zs_winpath "$WORK/Setup.exe")
uninstaller="\"$INSTALL_WIN\\uninstall.exe\""
temp_win=$(zs_wine_out cmd /c echo %TEMP% | tail -n 1)
temp_unix=$(zs_cpath "${temp_win#C:\\}")
[ -d "$temp_unix" ] || zs_fail "the prefix's temporary directory '$temp_win' is not at $temp_unix"

no_leftovers() {  # label
  timeout "$(zs_limit 120)" wineserver -w || zs_fail "$1: processes still run after $(zs_limit 120) s"
  local left
  left=$(zs_temp_leftovers 'Uninstallation_*'; zs_temp_leftovers 'ZerpaneV2Package_*')
  [ -z "$left" ] || zs_fail "$1: left in %TEMP%: $left"
}

expect_installed() {  # label
  cmp -s "$WORK/Setup.exe" "$INSTALL_DIR/uninstall.exe" || zs_fail "$1: uninstall.exe is not in place"
  [ -f "$INSTALL_DIR/hello.exe" ] || zs_fail "$1: hello.exe is gone"
  zs_query_entry >/dev/null || zs_fail "$1: the uninstall entry is gone"
}

code=$(zs_run_code "$setup" /S)
[ "$code" = 0 ] || zs_fail "Setup.exe /S ended with '$code', not 0"

# A folder where the list deletes a file: that step fails, after others,
# and the run is rolled back: the machine is as it was before.
rm "$INSTALL_DIR/readme.txt" && mkdir "$INSTALL_DIR/readme.txt"
ZS_STATE_DIRS=("$PF_DIR" "$(zs_cpath ProgramData)")
ZS_STATE_KEYS=("$UNINSTALL_KEY" "$RECORD_KEY")
zs_machine_state >"$WORK/before-failed"
code=$(zs_run_code "$uninstaller" /S "/LOG=$(zs_winpath "$WORK/failed.log")")
[ "$code" = 1603 ] || zs_fail "a failing uninstall ended with '$code', not 1603"
zs_machine_state >"$WORK/after-failed"
zs_expect_same_state "a failed uninstall" "$WORK/before-failed" "$WORK/after-failed"
[ -f "$INSTALL_DIR/uninstall.exe" ] || zs_fail "the failed uninstall took the uninstaller away"
zs_query_entry >/dev/null || zs_fail "the failed uninstall removed the uninstall entry"
grep -aq 'The uninstaller passes on exit code 1603' "$WORK/failed.log" \
  || zs_fail "the launcher's line is missing: $(cat "$WORK/failed.log")"
no_leftovers "failed uninstall"
echo "ok: an uninstall that fails part-way ends with 1603"

rmdir "$INSTALL_DIR/readme.txt"
code=$(zs_run_code "$setup" /S)
[ "$code" = 0 ] || zs_fail "the second Setup.exe /S ended with '$code', not 0"
expect_installed "second install"

# A copy started by hand with marks that name something else: the copy
# must not move any file over another. Each copy gets a name of its own: a
# copy that deleted itself also left its deletion for the next restart of
# the prefix, which a new Wine session carries out.
forged_number=0
forged() {  # label launcher-win parking-win reason
  forged_number=$((forged_number + 1))
  local forged_copy="Uninstallation_0000F0E$forged_number.exe"
  cp "$WORK/Setup.exe" "$temp_unix/$forged_copy"
  rm -f "$WORK/forged.log"
  local code
  code=$(zs_run_code "\"$temp_win\\$forged_copy\"" /UNINSTALL /S "\"/UNINSTALLCOPY=$temp_win\\$forged_copy\"" \
    "\"/LAUNCHER=$2\"" "\"/LAUNCHERPARK=$3\"" "\"/LOG=$(zs_winpath "$WORK/forged.log")\"")
  [ "$code" = 1603 ] || zs_fail "$1: the forged copy ended with '$code', not 1603"
  grep -aq "The copy's marks are not acted on: $4" "$WORK/forged.log" \
    || zs_fail "$1: the log does not say '$4': $(cat "$WORK/forged.log")"
  expect_installed "$1"
  timeout 120 wineserver -w || zs_fail "$1: processes still run after 120 s"
}
printf 'a victim' >"$WORK/victim.exe"
: >"$temp_unix/Uninstallation_0000F0F1.exe"
forged "a launcher that is not the installed uninstaller" "$(zs_winpath "$WORK/victim.exe")" \
  "$temp_win\\Uninstallation_0000F0F1.exe" "the launcher is not the uninstaller"
[ "$(cat "$WORK/victim.exe")" = "a victim" ] || zs_fail "the forged copy moved the victim"
[ -f "$temp_unix/Uninstallation_0000F0F1.exe" ] && [ ! -s "$temp_unix/Uninstallation_0000F0F1.exe" ] \
  || zs_fail "the forged copy moved something onto its parking place"
printf 'data' >"$temp_unix/Uninstallation_0000F0F2.exe"
forged "a parking place that holds data" "$INSTALL_WIN\\uninstall.exe" \
  "$temp_win\\Uninstallation_0000F0F2.exe" "the parking place is not an empty file"
[ "$(cat "$temp_unix/Uninstallation_0000F0F2.exe")" = data ] || zs_fail "the forged copy overwrote data"
: >"$WORK/Uninstallation_0000F0F3.exe"
forged "a parking place outside %TEMP%" "$INSTALL_WIN\\uninstall.exe" \
  "$(zs_winpath "$WORK/Uninstallation_0000F0F3.exe")" "the parking place is not directly in the temporary directory"
[ ! -s "$WORK/Uninstallation_0000F0F3.exe" ] || zs_fail "the forged copy moved something out of %TEMP%"
rm -f "$temp_unix"/Uninstallation_0000F0F[12].exe
# The forged copies deleted themselves; their package directories went too.
no_leftovers "forged marks"
echo "ok: forged marks end with 1603 and move nothing"

# The copy killed from Linux while its list runs: Wine tells the launcher
# exit code 0, but the copy reported nothing.
rm -f "$WORK/go" "$WORK/started"
zs_run_code "$uninstaller" /S "/LOG=$(zs_winpath "$WORK/killed.log")" >"$WORK/killed.code" &
launcher_job=$!
zs_wait_for_line "$WORK/started" started "$(zs_limit 240)" || { : >"$WORK/go"; zs_fail "the uninstall list did not start: $(cat "$WORK/killed.log")"; }
copy=$(grep -a "Starting the uninstaller's temporary copy" "$WORK/killed.log" | grep -ao 'Uninstallation_[0-9A-Fa-f]\{8\}\.exe' | head -n 1)
[ -n "$copy" ] || zs_fail "the log does not name the copy: $(cat "$WORK/killed.log")"
[ ! -e "$INSTALL_DIR/uninstall.exe" ] || zs_fail "the copy's list runs with the uninstaller's image still in place"
killed=0
for pid in $(pgrep -f "$copy"); do
  # Only this test's copy: the one in this prefix.
  if tr '\0' '\n' <"/proc/$pid/environ" 2>/dev/null | grep -qxF "WINEPREFIX=$WINEPREFIX"; then
    kill -9 "$pid" && killed=1
  fi
done
[ "$killed" = 1 ] || { : >"$WORK/go"; zs_fail "no process of the copy $copy to kill"; }
wait "$launcher_job"
: >"$WORK/go"
code=$(cat "$WORK/killed.code")
[ "$code" = 1603 ] || zs_fail "the launcher of a killed copy ended with '$code', not 1603: $(cat "$WORK/killed.log")"
expect_installed "killed copy"
grep -aq "without reporting the end of the uninstallation" "$WORK/killed.log" \
  || zs_fail "the launcher's line about the vanished copy is missing: $(cat "$WORK/killed.log")"
timeout 120 wineserver -w || zs_fail "killed copy: processes still run after 120 s"
[ -z "$(zs_temp_leftovers 'Uninstallation_*')" ] || zs_fail "killed copy: left in %TEMP%: $(zs_temp_leftovers 'Uninstallation_*')"
# A killed process cleans nothing up: its package directory stays.
rm -rf "$temp_unix"/ZerpaneV2Package_*
echo "ok: a copy killed while its list runs leaves the uninstaller in place, and the launcher ends with 1603"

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
echo "ok: a second uninstall.exe /S ends with 0 once the product is gone"

mkdir -p "$WORK/Downloads"
cp "$WORK/Setup.exe" "$WORK/Downloads/Setup.exe"
code=$(zs_run_code "$(zs_winpath "$WORK/Downloads/Setup.exe")" /UNINSTALL /S)
no_leftovers "Setup.exe /UNINSTALL"
[ -f "$WORK/Downloads/Setup.exe" ] || zs_fail "Setup.exe /UNINSTALL /S deleted its own file (exit code $code)"
echo "ok: Setup.exe /UNINSTALL /S keeps its own file (exit code $code)"
echo "unattended uninstall: ok ($((SECONDS - start)) s)"
