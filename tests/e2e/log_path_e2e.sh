#!/usr/bin/env bash
# Where /LOG= puts the log, on the example product. Folders of its path
# that are not there yet are made (one of them with a dot in its name, as
# versioned folders have). Where the log cannot go at all (a file stands in
# the way of its folder), the run goes on and ends with the same code, and
# the default log in %TEMP% says where the asked-for one could not go;
# the uninstaller's launcher and its copy both write into that default log.
#
#   log_path_e2e.sh SOURCE_DIR BUILD_DIR PREFIX_KIND
set -uo pipefail
. "$(dirname "$0")/install_lib.sh"
zs_with_display "$0" "$@"
zs_e2e_init "$1" "$2" "$3" log_path
zs_example_paths
start=$SECONDS

zs_build_example "$WORK/stage" "$WORK/Setup.exe" "$ZS_NO_FINISH_SED"
setup=$(zs_winpath "$WORK/Setup.exe")

newlog="$WORK/logs/v1.2/setup.log"
code=$(zs_run_code "$setup" /S "/LOG=$(zs_winpath "$newlog")")
[ "$code" = 0 ] || zs_fail "Setup.exe /S with /LOG= into new folders ended with '$code', not 0"
[ -f "$INSTALL_DIR/hello.exe" ] || zs_fail "the product is not installed"
[ -f "$newlog" ] || zs_fail "no log at $newlog: $(find "$WORK/logs" 2>&1)"
grep -aq 'Exit code: 0 (success)' "$newlog" || zs_fail "the log lacks the exit code: $(cat "$newlog")"
[ -z "$(zs_temp_leftovers 'Hello Zerpane_*.log')" ] \
  || zs_fail "a default log was written besides the one /LOG= named: $(zs_temp_leftovers 'Hello Zerpane_*.log')"
echo "ok: /LOG= into folders that do not exist makes them and writes the log there"

printf 'in the way\n' >"$WORK/blocker"
badlog="$WORK/blocker/uninstall.log"
code=$(zs_run_code "\"$INSTALL_WIN\\uninstall.exe\"" /S "/LOG=$(zs_winpath "$badlog")")
[ "$code" = 0 ] || zs_fail "uninstall.exe /S with a log that cannot be written ended with '$code', not 0"
timeout "$(zs_limit 120)" wineserver -w || zs_fail "the uninstall's processes did not end"
[ ! -e "$INSTALL_DIR" ] || zs_fail "the uninstall left $(find "$INSTALL_DIR")"
[ "$(cat "$WORK/blocker")" = "in the way" ] || zs_fail "the file in the way was changed"
log=$(zs_temp_leftovers 'Hello Zerpane_*.log' | sort | tail -n 1)
[ -n "$log" ] || zs_fail "no default log 'Hello Zerpane_*.log' in %TEMP%"
grep -aqF "The log cannot be written to $(zs_winpath "$badlog")" "$log" \
  || zs_fail "the default log does not say where the asked-for one could not go: $(cat "$log")"
grep -aq 'The uninstaller passes on exit code 0' "$log" || zs_fail "the launcher's line is missing: $(cat "$log")"
grep -aq 'Exit code: 0 (success)' "$log" || zs_fail "the copy's exit code is missing: $(cat "$log")"
echo "ok: a /LOG= that cannot be written leaves the default log saying so, and the exit code as it was"
echo "log path: ok ($((SECONDS - start)) s)"
