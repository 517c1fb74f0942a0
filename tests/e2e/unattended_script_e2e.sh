#!/usr/bin/env bash
# What an administrator finds when a run goes well and when the installer is
# bad. A good silent install writes its log where /LOG= asks (a path with
# spaces and Chinese characters), one line per action with its description
# and result. A script whose fourth element is misspelt installs nothing,
# ends with 1603 and names the element and its line in the log. A damaged
# package ends with 1603: silently with the reason in the log, with a
# window in a box that names it. "/?" shows the switches and exit codes.
#
#   unattended_script_e2e.sh SOURCE_DIR BUILD_DIR PREFIX_KIND
set -uo pipefail
. "$(dirname "$0")/install_lib.sh"
zs_with_display "$0" "$@"
zs_e2e_init "$1" "$2" "$3" unattended-script
zs_example_paths
start=$SECONDS

zs_build_example "$WORK/stage" "$WORK/Setup.exe" \
  '/<Action name="Install Finish">/,/<\/Action>/{/<StartProcess/d}'
setup=$(zs_winpath "$WORK/Setup.exe")

# The path reaches the installer through the environment: the command
# interpreter reads a batch file in the console's code page, the
# environment comes as Unicode. Wine decodes it as UTF-8 in a UTF-8 locale.
export ZS_WINE_LOCALE=C.UTF-8
mkdir -p "$WORK/日志 目录"
export ZS_LOG="$(zs_winpath "$WORK/日志 目录/安装 记录.log")"
code=$(zs_run_code "$setup" /S '"/LOG=%ZS_LOG%"')
[ "$code" = 0 ] || zs_fail "Setup.exe /S ended with '$code', not 0"
log="$WORK/日志 目录/安装 记录.log"
[ -f "$log" ] || zs_fail "no log at $log: $(ls -la "$WORK/日志 目录")"
actions=$(sed -n '/<Action name="Insall">/,/<\/Action>/p' "$WORK/stage/PackageFiles/SetupScript.xml" \
  | grep -v '<Action' | grep -c '^ *<[A-Z]')
ran=$(grep -acE 'Action [0-9]+/[0-9]+ [A-Za-z]+: .* -> 0x[0-9A-F]{8}' "$log")
[ "$ran" = "$actions" ] || zs_fail "the log has $ran action lines for $actions actions: $(cat "$log")"
grep -aqE 'Action 2/[0-9]+ File: Copying .*Product\\\*\.\.\. -> 0x00000000 \(success\)' "$log" \
  || zs_fail "the log lacks the File step with its description: $(cat "$log")"
[ "$(head -c 3 "$log" | od -An -tx1 | tr -d ' ')" = efbbbf ] || zs_fail "the log has no UTF-8 mark"
head -n 1 "$log" | sed 's/^\xEF\xBB\xBF//' | grep -aqE '^[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9:.]{12}  Program: ' \
  || zs_fail "the log does not start with the program: $(head -n 3 "$log")"
grep -aq 'Exit code: 0 (success)' "$log" || zs_fail "the log lacks the exit code: $(tail -n 3 "$log")"
echo "ok: the log of a silent install, where /LOG= put it"
unset ZS_WINE_LOCALE
code=$(zs_run_code "\"$INSTALL_WIN\\uninstall.exe\"" /S)
[ "$code" = 0 ] || zs_fail "the uninstall after the first install ended with '$code', not 0"

# The fourth element of "Insall" misspelt, in the built installer itself:
# the packer would refuse such a script. Same length, so nothing else moves;
# the package is stored as it is so that the script can be edited, and its
# record is made to match it again.
ZS_BUILD_ARGS=--store zs_build_example "$WORK/stage-stored" "$WORK/Stored.exe"
cp "$WORK/Stored.exe" "$WORK/Misspelt.exe"
perl -pi -e 's/<File Src="\$\(srcexe\)"/<Fiel Src="\$(srcexe)"/' "$WORK/Misspelt.exe"
cmp -s "$WORK/Stored.exe" "$WORK/Misspelt.exe" && zs_fail "the script was not changed"
zs_reseal "$WORK/Misspelt.exe"
line=$(grep -n '<File Src="$(srcexe)"' "$WORK/stage/PackageFiles/SetupScript.xml" | cut -d: -f1)
code=$(zs_run_code "$(zs_winpath "$WORK/Misspelt.exe")" /S "/LOG=$(zs_winpath "$WORK/misspelt.log")")
[ "$code" = 1603 ] || zs_fail "the misspelt script ended with '$code', not 1603"
[ ! -e "$INSTALL_DIR" ] || zs_fail "files were installed: $(find "$INSTALL_DIR")"
zs_query_entry >/dev/null && zs_fail "an uninstall entry was written"
grep -aqE "<Fiel> at line $line, column [0-9]+" "$WORK/misspelt.log" \
  || zs_fail "the log does not name <Fiel> at line $line: $(cat "$WORK/misspelt.log")"
grep -aqE 'Action [0-9]+/' "$WORK/misspelt.log" && zs_fail "an action ran: $(cat "$WORK/misspelt.log")"
echo "ok: a misspelt fourth element installs nothing and ends with 1603"

# A damaged package (a download with one byte changed): it fails its check
# against the package record before anything of it is used.
cp "$WORK/Setup.exe" "$WORK/Damaged.exe"
stored_at=$("$ZPACK" list --info "$WORK/Setup.exe" | sed -n 's/^stored at\t\([0-9]*\) .*/\1/p')
[ -n "$stored_at" ] || zs_fail "zpack list --info names no place of the package"
# The byte's bits turned over, whatever it was.
damaged_at=$((stored_at + 100))
byte=$(od -An -tu1 -j "$damaged_at" -N1 "$WORK/Setup.exe" | tr -d ' ')
printf "\\$(printf '%03o' $((byte ^ 0xFF)))" | dd of="$WORK/Damaged.exe" bs=1 seek="$damaged_at" conv=notrunc status=none
cmp -s "$WORK/Setup.exe" "$WORK/Damaged.exe" && zs_fail "the byte was not changed"
code=$(zs_run_code "$(zs_winpath "$WORK/Damaged.exe")" /S "/LOG=$(zs_winpath "$WORK/damaged.log")")
[ "$code" = 1603 ] || zs_fail "the damaged installer ended with '$code', not 1603"
grep -aq 'The package cannot be prepared: the installer is damaged' "$WORK/damaged.log" \
  || zs_fail "the log does not name the damage: $(cat "$WORK/damaged.log")"
grep -aq "Package check: the package's SHA-256 digest differs from its record's" "$WORK/damaged.log" \
  || zs_fail "the log does not say which check failed: $(cat "$WORK/damaged.log")"
zs_run_code "$(zs_winpath "$WORK/Damaged.exe")" >"$WORK/damaged.code" &
runner=$!
box=$(zs_wine_out "$DRIVER" --timeout "$(zs_limit 60)" box ok) || zs_fail "no box for the damaged installer"
wait $runner
grep -q 'The installer is damaged; download it again' <<<"$box" || zs_fail "the box does not say so: $box"
[ "$(cat "$WORK/damaged.code")" = 1603 ] || zs_fail "the damaged installer with a window ended with '$(cat "$WORK/damaged.code")'"
echo "ok: a damaged package ends with 1603, with the reason in a box or the log"

zs_run_code "$setup" /? >"$WORK/help.code" &
runner=$!
box=$(zs_wine_out "$DRIVER" --timeout "$(zs_limit 60)" box ok) || zs_fail "no help box"
wait $runner
for word in /S /UNINSTALL /LOG= 1603 1618 3010; do
  grep -qF -- "$word" <<<"$box" || zs_fail "the help box lacks $word: $box"
done
[ "$(cat "$WORK/help.code")" = 0 ] || zs_fail "Setup.exe /? ended with '$(cat "$WORK/help.code")', not 0"
echo "ok: /? shows the switches and exit codes"
echo "unattended script: ok ($((SECONDS - start)) s)"
