#!/usr/bin/env bash
# The example product installed and removed without a window, as a
# deployment tool does it: Setup.exe /S puts the files in place, writes the
# uninstall entry, leaves no package directory behind and ends with 0; a
# second install of the same version goes through; the installed
# "uninstall.exe /S" relaunches from a temporary copy, waits while it removes
# the files and the entry, and nothing of either is left in %TEMP%. The installer's window is
# invisible in silent mode, but Wine still needs a display to make it.
#
#   silent_install_e2e.sh SOURCE_DIR BUILD_DIR PREFIX_KIND
set -uo pipefail
. "$(dirname "$0")/install_lib.sh"
zs_with_display "$0" "$@"
zs_e2e_init "$1" "$2" "$3" silent-install
zs_example_paths
start=$SECONDS

zs_build_example "$WORK/stage" "$WORK/Setup.exe"

expect_installed() {  # label
  for f in hello.exe readme.txt docs/changes.txt uninstall.exe; do
    [ -f "$INSTALL_DIR/$f" ] || zs_fail "$1: $f is not installed in $INSTALL_DIR"
  done
  cmp -s "$HELLO" "$INSTALL_DIR/hello.exe" || zs_fail "$1: hello.exe differs from the built one"
  cmp -s "$WORK/Setup.exe" "$INSTALL_DIR/uninstall.exe" || zs_fail "$1: uninstall.exe is not the installer"
  local entry
  entry=$(zs_query_entry) || zs_fail "$1: no uninstall entry $UNINSTALL_KEY"
  for line in "DisplayName REG_SZ Hello Zerpane" "DisplayVersion REG_SZ 1.0.0.1" \
              "Publisher REG_SZ Zerpane Example Software" "InstallLocation REG_SZ $INSTALL_WIN" \
              "QuietUninstallString REG_SZ \"$INSTALL_WIN\\uninstall.exe\" /S" \
              "NoModify REG_DWORD 0x1" "NoRepair REG_DWORD 0x1" "DisplayIcon REG_SZ $INSTALL_WIN\\hello.exe,0"; do
    tr -s ' \t' ' ' <<<"$entry" | grep -qxF " $line" || { echo "$entry" >&2; zs_fail "$1: the entry lacks '$line'"; }
  done
  # The installed files' size, measured by the installer.
  tr -s ' \t' ' ' <<<"$entry" | grep -qE '^ EstimatedSize REG_DWORD 0x0*[1-9a-f][0-9a-f]*$' \
    || { echo "$entry" >&2; zs_fail "$1: the entry has no EstimatedSize above 0"; }
  [ -z "$(zs_temp_leftovers 'ZerpaneV2Package_*')" ] || zs_fail "$1: a package directory was left in %TEMP%: $(zs_temp_leftovers 'ZerpaneV2Package_*')"
}

code=$(zs_run_code "$(zs_winpath "$WORK/Setup.exe")" /S)
[ "$code" = 0 ] || zs_fail "Setup.exe /S ended with '$code', not 0"
expect_installed "first install"
echo "ok: silent install (exit code 0)"

code=$(zs_run_code "$(zs_winpath "$WORK/Setup.exe")" /S)
[ "$code" = 0 ] || zs_fail "the second Setup.exe /S ended with '$code', not 0"
expect_installed "second install"
echo "ok: a second install of the same version"

# The uninstaller waits for its temporary copy, which does the work, and
# passes the copy's exit code on: once it has returned, the product is gone.
code=$(zs_run_code "\"$INSTALL_WIN\\uninstall.exe\"" /S)
[ "$code" = 0 ] || zs_fail "uninstall.exe /S ended with '$code', not 0"
[ ! -e "$INSTALL_DIR" ] || zs_fail "the installation directory is still there: $(find "$INSTALL_DIR")"
[ ! -e "$(dirname "$INSTALL_DIR")" ] || zs_fail "the publisher's directory is still there"
zs_query_entry >/dev/null && zs_fail "the uninstall entry is still there"
# The command interpreters that delete the two programs' files run on
# after them.
timeout "$(zs_limit 120)" wineserver -w || zs_fail "the uninstall's processes did not end within $(zs_limit 120) s"
[ -z "$(zs_temp_leftovers 'Uninstallation_*')" ] || zs_fail "the uninstaller's copy was left: $(zs_temp_leftovers 'Uninstallation_*')"
[ -z "$(zs_temp_leftovers 'ZerpaneV2Package_*')" ] || zs_fail "a package directory was left after the uninstall"
echo "ok: silent uninstall through uninstall.exe /S"
echo "silent install: ok ($((SECONDS - start)) s)"
