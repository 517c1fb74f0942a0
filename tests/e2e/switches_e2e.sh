#!/usr/bin/env bash
# The switches an administrator gives, on the example product: an unknown
# switch and two that contradict each other end with 1639 and install
# nothing (the log names the argument); /PASSIVE shows the wizard on a
# display, asks nothing, installs (and through uninstall.exe removes) and
# ends with 0 by itself; a finish step
# marked SkipIfSilent is left out of silent and passive runs and runs after
# Finish in the wizard.
#
#   switches_e2e.sh SOURCE_DIR BUILD_DIR PREFIX_KIND
set -uo pipefail
. "$(dirname "$0")/install_lib.sh"
zs_with_display "$0" "$@"
zs_e2e_init "$1" "$2" "$3" switches
zs_example_paths
start=$SECONDS

# The finish list's step: a command interpreter that leaves a marker. The
# example's own start of hello.exe goes (a running program would hold its
# files).
marker="$WORK/finish.marker"
printf '@echo off\r\necho ran>>"%s"\r\n' "$(zs_winpath "$marker")" >"$WORK/finish.bat"
step='<StartProcess Src="cmd.exe" CmdLine="/c '$(zs_winpath "$WORK/finish.bat" | sed 's/\\/\\\\/g')'" Silent="true" Wait="true" SkipIfSilent="true"/>'
zs_build_example "$WORK/stage" "$WORK/Setup.exe" "$ZS_NO_FINISH_SED"$'\n''/<Action name="Install Finish">/a '"$step"
grep -q 'finish.bat" Silent="true" Wait="true" SkipIfSilent="true"' "$WORK/stage/PackageFiles/SetupScript.xml" \
  || zs_fail "the finish step was not added: $(grep -A3 'Install Finish' "$WORK/stage/PackageFiles/SetupScript.xml")"
setup=$(zs_winpath "$WORK/Setup.exe")

expect_nothing_installed() {  # label
  [ ! -e "$INSTALL_DIR" ] || zs_fail "$1: files were installed: $(find "$INSTALL_DIR")"
  zs_query_entry >/dev/null && zs_fail "$1: an uninstall entry was written"
  [ -z "$(zs_temp_leftovers 'ZerpaneV2Package_*')" ] || zs_fail "$1: a package directory was made"
  [ ! -e "$marker" ] || zs_fail "$1: the finish step ran"
}

expect_installed() {  # label
  [ -f "$INSTALL_DIR/hello.exe" ] && [ -f "$INSTALL_DIR/uninstall.exe" ] || zs_fail "$1: the product is not installed"
  zs_query_entry >/dev/null || zs_fail "$1: no uninstall entry"
}

uninstall() {  # label
  local code
  code=$(zs_run_code "\"$INSTALL_WIN\\uninstall.exe\"" /S)
  [ "$code" = 0 ] || zs_fail "$1: uninstall.exe /S ended with '$code', not 0"
  timeout "$(zs_limit 120)" wineserver -w || zs_fail "$1: the uninstall's processes did not end"
  [ ! -e "$INSTALL_DIR" ] || zs_fail "$1: the uninstall left $(find "$INSTALL_DIR")"
}

# Arguments that cannot be used: nothing is done, whatever else is given.
code=$(zs_run_code "$setup" /BOGUS /S "/LOG=$(zs_winpath "$WORK/bogus.log")")
[ "$code" = 1639 ] || zs_fail "/BOGUS /S ended with '$code', not 1639"
expect_nothing_installed "/BOGUS /S"
grep -aqF 'The command line cannot be used: "/BOGUS" is not a switch of this installer' "$WORK/bogus.log" \
  || zs_fail "the log does not name /BOGUS: $(cat "$WORK/bogus.log")"
grep -aq 'Exit code: 1639 (the command line cannot be used)' "$WORK/bogus.log" || zs_fail "the log lacks the exit code: $(tail -n 3 "$WORK/bogus.log")"
echo "ok: /BOGUS /S ends with 1639 and installs nothing"

code=$(zs_run_code "$setup" /ALLUSERS /CURRENTUSER /S "/LOG=$(zs_winpath "$WORK/scope.log")")
[ "$code" = 1639 ] || zs_fail "/ALLUSERS /CURRENTUSER /S ended with '$code', not 1639"
expect_nothing_installed "/ALLUSERS /CURRENTUSER /S"
grep -aqF '"/CURRENTUSER" contradicts "/ALLUSERS"' "$WORK/scope.log" \
  || zs_fail "the log does not name the contradiction: $(cat "$WORK/scope.log")"
echo "ok: /ALLUSERS /CURRENTUSER /S ends with 1639 and installs nothing"

# Silent: the marked finish step is left out, and the log says so.
code=$(zs_run_code "$setup" /S "/LOG=$(zs_winpath "$WORK/silent.log")")
[ "$code" = 0 ] || zs_fail "Setup.exe /S ended with '$code', not 0: $(cat "$WORK/silent.log")"
expect_installed "/S"
[ ! -e "$marker" ] || zs_fail "the SkipIfSilent step ran in a silent run"
grep -aq 'Skipped in a silent run: StartProcess' "$WORK/silent.log" \
  || zs_fail "the log does not show the skipped step: $(cat "$WORK/silent.log")"
uninstall "after /S"
echo "ok: a SkipIfSilent finish step does not run under /S"

# Passive: a window on the display, no question, the end by itself; the
# installed uninstaller's copy shows itself the same way.
passive() {  # label caption program...
  local label=$1 caption=$2 code others
  shift 2
  rm -f "$WORK/windows.stop"
  zs_watch_windows "$WORK/windows" "$WORK/windows.stop" "$(zs_limit 300)" &
  local watcher=$!
  code=$(zs_run_code "$@" /PASSIVE)
  : >"$WORK/windows.stop"
  wait $watcher
  [ "$code" = 0 ] || zs_fail "$label /PASSIVE ended with '$code', not 0"
  grep -qF "\"$caption\"" "$WORK/windows" || zs_fail "$label: no wizard window was mapped: $(sort -u "$WORK/windows")"
  others=$(grep -vF "\"$caption\"" "$WORK/windows" | sort -u)
  [ -z "$others" ] || zs_fail "$label: other windows showed (a question?): $others"
}
passive "Setup.exe" "Hello Zerpane Setup" "$setup"
expect_installed "/PASSIVE"
[ ! -e "$marker" ] || zs_fail "the SkipIfSilent step ran in a passive run"
echo "ok: /PASSIVE shows the wizard, asks nothing and ends with 0"
passive "uninstall.exe" "Hello Zerpane Uninstall" "\"$INSTALL_WIN\\uninstall.exe\""
timeout "$(zs_limit 120)" wineserver -w || zs_fail "the passive uninstall's processes did not end"
[ ! -e "$INSTALL_DIR" ] || zs_fail "the passive uninstall left $(find "$INSTALL_DIR")"
zs_query_entry >/dev/null && zs_fail "the passive uninstall left the entry"
echo "ok: uninstall.exe /PASSIVE shows its copy's progress and removes the product"

# The wizard: Install, then Finish runs the step.
driver() { zs_wine_out "$DRIVER" --timeout "$(zs_limit 60)" "$@"; }
zs_launch "$WORK/wizard.code" "$setup"
driver wait-visible 1002 >/dev/null || zs_fail "no wizard"
driver click 1002 >/dev/null || zs_fail "could not click Install"
driver wait-visible 1005 >/dev/null || zs_fail "Finish did not appear"
driver click 1005 >/dev/null || zs_fail "could not click Finish"
zs_wait_code "$WORK/wizard.code" 0 "install through the wizard"
[ -e "$marker" ] || zs_fail "the SkipIfSilent step did not run after Finish"
echo "ok: the SkipIfSilent step runs after Finish in the wizard"
echo "switches: ok ($((SECONDS - start)) s)"
