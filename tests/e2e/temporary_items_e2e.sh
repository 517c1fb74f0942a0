#!/usr/bin/env bash
# What a killed installer leaves in %TEMP% goes with the next installer's
# start, and nothing of a living one: a wizard is killed from Linux while
# it waits for a click, and a silent install then removes its package
# directory, a killed run's directory planted ahead (its lock no longer
# held) and a left uninstaller copy, each with a line in its log, while a
# directory without a lock that is only seconds old (a run that is making
# it this instant) stays. The installs' own package directories carry
# random names and go at their end.
#
#   temporary_items_e2e.sh SOURCE_DIR BUILD_DIR PREFIX_KIND
set -uo pipefail
. "$(dirname "$0")/install_lib.sh"
zs_with_display "$0" "$@"
zs_e2e_init "$1" "$2" "$3" temporary-items
zs_example_paths
start=$SECONDS

zs_build_example "$WORK/stage" "$WORK/Setup.exe"
setup=$(zs_winpath "$WORK/Setup.exe")

temp=""
for d in "$WINEPREFIX"/drive_c/users/*/AppData/Local/Temp "$WINEPREFIX"/drive_c/users/*/Temp; do
  [ -d "$d" ] && { temp=$d; break; }
done
[ -n "$temp" ] || zs_fail "no temporary directory in the prefix"

# All the PIDs below PID (children first).
descendants() {  # pid
  local child
  for child in $(pgrep -P "$1"); do
    descendants "$child"
    echo "$child"
  done
}

# A wizard that waits for a click, killed once its package directory is
# there.
( exec timeout -k 10 "$(zs_limit 300)" "${ZS_WINE[@]}" "$WORK/Setup.exe" "/LOG=$(zs_winpath "$WORK/killed.log")" \
    >/dev/null 2>&1 ) &
runner=$!
zs_wait_for_line "$WORK/killed.log" 'Package: ' "$(zs_limit 120)" \
  || zs_fail "the wizard did not prepare its package: $(cat "$WORK/killed.log" 2>/dev/null)"
killed_dir=$(sed -n 's/.*Package: C:\\.*\\\(ZerpaneV2Package_[0-9A-F]\{8\}\)\\ .*/\1/p' "$WORK/killed.log" | head -n 1)
[ -n "$killed_dir" ] && [ -d "$temp/$killed_dir" ] || zs_fail "no package directory of the wizard: $(cat "$WORK/killed.log")"
[ -e "$temp/$killed_dir/~ZerpaneV2Session.lock" ] || zs_fail "the wizard's directory has no session lock"
victim=""
for pid in $(descendants "$runner"); do
  tr '\0' ' ' <"/proc/$pid/cmdline" 2>/dev/null | grep -qi 'Setup\.exe' && victim=$pid
done
[ -n "$victim" ] || zs_fail "the wizard's process was not found"
kill -KILL "$victim"
wait "$runner" 2>/dev/null
[ -d "$temp/$killed_dir" ] || zs_fail "the killed wizard's directory went without a sweep"

# Left by runs that ended long ago, and one being made this instant.
mkdir -p "$temp/ZerpaneV2Package_0000DEAD/PackageFiles" "$temp/ZerpaneV2Package_0000BEEF"
: >"$temp/ZerpaneV2Package_0000DEAD/~ZerpaneV2Session.lock"
echo '<Config/>' >"$temp/ZerpaneV2Package_0000DEAD/PackageFiles/SetupScript.xml"
echo 'being made' >"$temp/ZerpaneV2Package_0000BEEF/note.txt"
printf 'MZ' >"$temp/Uninstallation_0000DEAD.exe"

code=$(zs_run_code "$setup" /S "/LOG=$(zs_winpath "$WORK/sweep.log")")
[ "$code" = 0 ] || zs_fail "Setup.exe /S ended with '$code', not 0: $(cat "$WORK/sweep.log")"
for gone in "$killed_dir" ZerpaneV2Package_0000DEAD Uninstallation_0000DEAD.exe; do
  [ ! -e "$temp/$gone" ] || zs_fail "$gone is still in %TEMP%"
  grep -aq "left behind: C:.*\\\\$gone" "$WORK/sweep.log" || zs_fail "no log line for $gone: $(cat "$WORK/sweep.log")"
done
[ -f "$temp/ZerpaneV2Package_0000BEEF/note.txt" ] || zs_fail "a directory without a lock, seconds old, was removed"
left=$(zs_temp_leftovers 'ZerpaneV2Package_*' | grep -v 'ZerpaneV2Package_0000BEEF')
[ -z "$left" ] || zs_fail "left in %TEMP%: $left"
echo "ok: a killed run's leftovers go at the next start, a directory in the making stays"
echo "temporary items: ok ($((SECONDS - start)) s)"
