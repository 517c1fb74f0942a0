#!/usr/bin/env bash
# The wizard of the example product, driven from outside by the wizard
# driver (tests/e2e/driver) on a virtual display: its caption and texts,
# Install and Finish, the box a second instance shows (exit code 1618),
# Cancel before a run (1602), the box about a newer installed version
# (No: 1602; Yes: the welcome page), a failing action showing the FAILED
# text after Enter started the run (1603), and the uninstall look of the
# installed uninstaller.
#
#   wizard_install_e2e.sh SOURCE_DIR BUILD_DIR PREFIX_KIND
set -uo pipefail
. "$(dirname "$0")/install_lib.sh"
zs_with_display "$0" "$@"
zs_e2e_init "$1" "$2" "$3" wizard-install
zs_example_paths
start=$SECONDS

zs_build_example "$WORK/stage" "$WORK/Setup.exe"
setup=$(zs_winpath "$WORK/Setup.exe")

driver() { zs_wine_out "$DRIVER" --timeout "$(zs_limit 60)" "$@"; }

# Starts a program in the background; its whole exit code lands in FILE.
launch() {  # file program args...
  local file=$1; shift
  ( zs_run_code "$@" >"$file" ) &
}

wait_code() {  # file expected label
  local waited=0
  while [ ! -s "$1" ] && [ $waited -lt "$(zs_limit 600)" ]; do sleep 0.2; waited=$((waited + 1)); done
  local code
  code=$(cat "$1" 2>/dev/null)
  [ "$code" = "$2" ] || zs_fail "$3: exit code '$code', not $2"
  echo "ok: $3 (exit code $code)"
}

expect_show() {  # label, then lines that the driver's "show" must print
  local label=$1; shift
  local out
  out=$(driver show) || { echo "$out" >&2; zs_fail "$label: no wizard"; }
  local line
  for line in "$@"; do
    grep -qxF "$line" <<<"$out" || { echo "$out" >&2; zs_fail "$label: no line '$line'"; }
  done
}

# Install, with a second instance turned away while the first one waits.
launch "$WORK/first" "$setup"
expect_show "welcome page" $'caption\tHello Zerpane Setup' \
  $'1001\tvisible\tenabled\tWelcome to Hello Zerpane 1.0.0.1. Click Install to install it into '"$INSTALL_WIN"'.' \
  $'1002\tvisible\tenabled\tInstall' $'1003\tvisible\tenabled\tCancel' \
  $'1004\thidden\tenabled\tUninstall' $'1005\thidden\tenabled\tFinish' $'1008\thidden\tenabled\t'
launch "$WORK/second" "$setup"
box=$(driver box ok) || zs_fail "the second instance showed no box"
grep -qxF $'caption\tHello Zerpane Setup' <<<"$box" && grep -qF "The setup of Hello Zerpane is already running." <<<"$box" \
  || { echo "$box" >&2; zs_fail "the instance box says something else"; }
wait_code "$WORK/second" 1618 "a second instance"

driver click 1002 >/dev/null || zs_fail "could not click Install"
driver wait-visible 1005 >/dev/null || zs_fail "Finish did not appear"
expect_show "result page" $'1001\tvisible\tenabled\tHello Zerpane has been installed. Click Finish to start it.' \
  $'1002\thidden\tdisabled\tInstall' $'1003\thidden\tenabled\tCancel' $'1005\tvisible\tenabled\tFinish'
driver click 1005 >/dev/null || zs_fail "could not click Finish"
wait_code "$WORK/first" 0 "install through the wizard"
[ -f "$INSTALL_DIR/hello.exe" ] && [ -f "$INSTALL_DIR/uninstall.exe" ] || zs_fail "the wizard installed nothing"
zs_query_entry >/dev/null || zs_fail "no uninstall entry after the wizard's install"

# An older version than the installed one: the wizard asks first. No ends
# it (1602); Yes goes on to the welcome page.
zs_build_example "$WORK/older" "$WORK/Older.exe" 's|<Version>1.0.0.1</Version>|<Version>1.0.0.0</Version>|'
older=$(zs_winpath "$WORK/Older.exe")
launch "$WORK/older.no" "$older"
box=$(driver box no) || zs_fail "no version box for an older version"
grep -qF "A newer version of Hello Zerpane is already installed. Install 1.0.0.0 anyway?" <<<"$box" \
  || { echo "$box" >&2; zs_fail "the version box says something else"; }
wait_code "$WORK/older.no" 1602 "an older version declined"
launch "$WORK/older.yes" "$older"
driver box yes >/dev/null || zs_fail "no version box for an older version (second time)"
expect_show "welcome page after Yes" $'1002\tvisible\tenabled\tInstall'
driver click 1003 >/dev/null || zs_fail "could not click Cancel after Yes"
wait_code "$WORK/older.yes" 1602 "an older version accepted, then cancelled"

# Cancel before a run.
launch "$WORK/cancel" "$setup"
driver wait-visible 1002 >/dev/null || zs_fail "no wizard to cancel"
driver click 1003 >/dev/null || zs_fail "could not click Cancel"
wait_code "$WORK/cancel" 1602 "Cancel before a run"

# A product whose program is copied from beside the installer, where there
# is none: the packer cannot know that (it refuses a source missing from the
# package), the copy fails and the run ends with the FAILED text. Enter on
# the focused Install button starts it.
zs_build_example "$WORK/broken" "$WORK/Broken.exe" \
  's|Src="$(srcroot)PackageFiles\\Bin\\hello.exe"|Src="$(srcexe)\\..\\missing\\hello.exe"|'
grep -q 'missing\\hello.exe' "$WORK/broken/PackageFiles/SetupScript.xml" || zs_fail "the broken product's script was not changed"
launch "$WORK/broken.code" "$(zs_winpath "$WORK/Broken.exe")"
driver wait-visible 1002 >/dev/null || zs_fail "no wizard for the broken product"
driver key return >/dev/null || zs_fail "could not press Enter"
driver wait-visible 1005 >/dev/null || zs_fail "Finish did not appear after the failed run"
expect_show "failed run" $'1001\tvisible\tenabled\tThe installation of Hello Zerpane FAILED.'
driver click 1005 >/dev/null || zs_fail "could not click Finish after the failure"
wait_code "$WORK/broken.code" 1603 "a failing action"

# The installed uninstaller in its own look: the copy it starts shows the
# Uninstall button and removes the product; the uninstaller waits for it and
# ends with its code.
launch "$WORK/uninstall.code" "\"$INSTALL_WIN\\uninstall.exe\""
expect_show "uninstall page" $'caption\tHello Zerpane Uninstall' \
  $'1001\tvisible\tenabled\tClick Uninstall to remove Hello Zerpane from this computer.' \
  $'1002\thidden\tenabled\tInstall' $'1004\tvisible\tenabled\tUninstall'
driver click 1004 >/dev/null || zs_fail "could not click Uninstall"
driver wait-visible 1005 >/dev/null || zs_fail "Finish did not appear after the uninstall"
expect_show "uninstalled page" $'1001\tvisible\tenabled\tHello Zerpane has been removed from this computer.'
driver click 1005 >/dev/null || zs_fail "could not click Finish after the uninstall"
wait_code "$WORK/uninstall.code" 0 "the uninstaller passes its copy's code on"
timeout "$(zs_limit 120)" wineserver -w || zs_fail "the uninstaller did not end"
[ ! -e "$INSTALL_DIR" ] || zs_fail "the wizard's uninstall left $(find "$INSTALL_DIR")"
zs_query_entry >/dev/null && zs_fail "the wizard's uninstall left the entry"
echo "ok: uninstall through the wizard"
echo "wizard install: ok ($((SECONDS - start)) s)"
