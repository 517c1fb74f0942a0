#!/usr/bin/env bash
# Two silent installs of one product at once, as two deployment jobs may
# start them: the second ends at once with 1618 (another installation is
# running) and writes why into its log, while the first goes on and ends
# with 0; "/S /?" ends with 0 and shows nothing. All the while no window of
# the installer is mapped on the display: a silent run never waits for a
# click.
#
#   unattended_instance_e2e.sh SOURCE_DIR BUILD_DIR PREFIX_KIND
set -uo pipefail
. "$(dirname "$0")/install_lib.sh"
zs_with_display "$0" "$@"
zs_e2e_init "$1" "$2" "$3" unattended-instance
zs_example_paths
start=$SECONDS

# The first install's first step starts the product's program hidden and
# waits for it; the test ends that program once it has seen the second
# install out. No finish list: its visible program would count as a window.
zs_build_example "$WORK/stage" "$WORK/Setup.exe" \
  's|<Action name="Insall">|&\n    <StartProcess Src="$(srcroot)PackageFiles\\Bin\\hello.exe" Silent="true" Wait="true"/>|;
   /<Action name="Install Finish">/,/<\/Action>/{/<StartProcess/d}'
setup=$(zs_winpath "$WORK/Setup.exe")

zs_watch_windows "$WORK/windows" "$WORK/stop-watch" "$(zs_limit 200)" &
watcher=$!

zs_run_code "$setup" /S "/LOG=$(zs_winpath "$WORK/first.log")" >"$WORK/first.code" &
first=$!
zs_wait_for_line "$WORK/first.log" 'Running the list "Insall"' "$(zs_limit 120)" \
  || zs_fail "the first install did not start its list: $(cat "$WORK/first.log" 2>/dev/null)"

t0=$SECONDS
code=$(zs_run_code "$setup" /S "/LOG=$(zs_winpath "$WORK/second.log")")
took=$((SECONDS - t0))
[ "$code" = 1618 ] || zs_fail "the second Setup.exe /S ended with '$code', not 1618"
# Generous for a loaded machine; a second install that waited for a click
# would run into the time limit of zs_wine instead.
[ $took -le "$(zs_limit 60)" ] || zs_fail "the second install took $took s to give up"
grep -aq 'Another installation of this product is running' "$WORK/second.log" \
  || zs_fail "the second log does not say why: $(cat "$WORK/second.log")"
grep -aq 'Exit code: 1618 (another installation of this product is running)' "$WORK/second.log" \
  || zs_fail "the second log lacks its exit code: $(cat "$WORK/second.log")"
echo "ok: the second silent install ended with 1618 after $took s"

code=$(zs_run_code "$setup" /S /?)
[ "$code" = 0 ] || zs_fail "Setup.exe /S /? ended with '$code', not 0"
echo "ok: /S /? shows nothing and ends with 0"

touch "$WORK/stop-watch"
wait $watcher
[ ! -s "$WORK/windows" ] || zs_fail "windows were mapped during the silent runs: $(sort -u "$WORK/windows")"
echo "ok: no window was mapped"

zs_wine taskkill /F /IM hello.exe >/dev/null 2>&1
wait $first
[ "$(cat "$WORK/first.code")" = 0 ] || zs_fail "the first install ended with '$(cat "$WORK/first.code")', not 0"
[ -f "$INSTALL_DIR/hello.exe" ] || zs_fail "the first install did not install the product"
echo "ok: the first install went on and ended with 0"
echo "unattended instance: ok ($((SECONDS - start)) s)"
