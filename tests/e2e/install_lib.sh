# Shared by the end-to-end tests of the installer (sourced, not run): finds
# the packer and the built programs, stages and packs the example product,
# gives each test a prefix of its own and runs Windows programs in it.
#
# After `zs_e2e_init SOURCE_DIR BUILD_DIR PREFIX_KIND NAME`:
#   $ZPACK $STUB $HELLO $DRIVER   the packer, SetupStub.exe, hello.exe, the wizard driver
#   $WORK                         a scratch directory, removed at exit
#   $WINEPREFIX                   a copy of the build's prefix, removed at exit
#   zs_wine PROGRAM ARGS...       run a program in that prefix (no display, unless
#                                 the test runs under zs_with_display)

zs_fail() { echo "FAIL: $*" >&2; exit 1; }

# A time limit in seconds stretched by the stage's time factor
# (ZS_TIMEOUT_SCALE: several times slower on an emulated CPU). Waits end as
# soon as what they wait for has happened; only a failure pays the limit.
zs_limit() {  # seconds
  echo $(( $1 * ${ZS_TIMEOUT_SCALE:-1} ))
}

# The native packer: $ZPACK when set, otherwise built once (without
# sanitizers) into BUILD_DIR/zpack-native.
zs_find_zpack() {  # src build
  local src=$1 build=$2
  if [ -n "${ZPACK:-}" ]; then return 0; fi
  local native="$build/zpack-native"
  mkdir -p "$native"
  (
    flock 9
    if [ ! -f "$native/build.ninja" ]; then
      cmake -S "$src" -B "$native" -G Ninja -DCMAKE_BUILD_TYPE=Release -DZS_BUILD_TESTS=OFF \
        -DZS_SANITIZE=OFF -DCMAKE_TOOLCHAIN_FILE= >"$native/configure.log" 2>&1 \
        || { cat "$native/configure.log" >&2; exit 1; }
    fi
    cmake --build "$native" --target zpack -j2 >"$native/build.log" 2>&1 \
      || { cat "$native/build.log" >&2; exit 1; }
  ) 9>"$native/.lock" || return 1
  ZPACK="$native/zpack"
}

zs_e2e_init() {  # src build kind name
  ZS_SRC=$1 ZS_BUILD=$2 ZS_KIND=$3
  local name=$4
  : "${ZS_WINE_RUN:?}" "${ZS_WINE_ROOT:?}"
  STUB="$ZS_BUILD/SetupStub.exe" HELLO="$ZS_BUILD/hello.exe" DRIVER="$ZS_BUILD/zs_wizard_driver.exe"
  local f
  for f in "$STUB" "$HELLO" "$DRIVER"; do
    [ -f "$f" ] || zs_fail "no $f: build the SetupStub, hello and zs_wizard_driver targets"
  done
  zs_find_zpack "$ZS_SRC" "$ZS_BUILD" || zs_fail "no native zpack"
  WORK=$(mktemp -d)
  ZS_MOUNTS=()
  ZS_ROOT="$ZS_BUILD/e2e-$name-$ZS_KIND"
  trap zs_e2e_cleanup EXIT

  # A prefix of this test's own, copied from the build's prefix (made on
  # first use), so that what the test installs disturbs no other test.
  "$ZS_WINE_RUN" --root "$ZS_WINE_ROOT" "$ZS_KIND" --prepare >/dev/null 2>&1
  local rc=$?
  [ $rc -eq 77 ] && { echo "skipped: the $ZS_KIND prefix is not available on this host"; exit 77; }
  [ $rc -eq 0 ] || zs_fail "the $ZS_KIND prefix could not be made"
  rm -rf "$ZS_ROOT"
  mkdir -p "$ZS_ROOT"
  "$ZS_SRC/tests/wine/copy-prefix" "$ZS_WINE_ROOT/$ZS_KIND" "$ZS_ROOT/$ZS_KIND" \
    || zs_fail "the $ZS_KIND prefix could not be copied"

  export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree=d;mshtml=d" WINEPREFIX="$ZS_ROOT/$ZS_KIND" WINEARCH=$ZS_KIND
  ZS_WINE=(wine)
  if ! "$ZS_SRC/tests/wine/host-runs-i386"; then
    export WINELOADER=/usr/lib/wine/wine64
    ZS_WINE=(/usr/lib/wine/wine64)
  fi
}

zs_e2e_cleanup() {
  local rc=$? jobs mount
  # What the test left running in the background (a watcher, a program
  # waited for) ends with it.
  jobs=$(jobs -p)
  [ -z "$jobs" ] || kill $jobs 2>/dev/null
  if [ -n "${WINEPREFIX:-}" ] && [ -d "$WINEPREFIX" ]; then
    wineserver -k >/dev/null 2>&1 || true
  fi
  # The drives a test mounted go before the directories that hold them.
  for mount in "${ZS_MOUNTS[@]}"; do
    umount "$mount" 2>/dev/null || umount -l "$mount" 2>/dev/null
  done
  [ -n "${WINEPREFIX:-}" ] && [ -d "$WINEPREFIX" ] && rm -rf "$ZS_ROOT"
  rm -rf "$WORK"
  exit $rc
}

# Runs a Windows program in the test's prefix with a time limit.
# With ZS_WINE_LOCALE set (zh_CN.UTF-8, ...) Wine's system language follows it.
zs_wine() {  # program args...
  timeout -k 10 "${ZS_WINE_TIMEOUT_EACH:-120}" \
    env ${ZS_WINE_LOCALE:+LC_ALL=$ZS_WINE_LOCALE LANG=$ZS_WINE_LOCALE} "${ZS_WINE[@]}" "$@"
}

# Runs a Windows program and prints what it printed, without carriage
# returns. The output goes through a file, not a pipe: the first program of
# a Wine session starts the session's system processes, which keep its
# descriptors open until the session ends, so a reader of a pipe would wait
# for that. Keeps the program's exit status.
zs_wine_out() {  # program args...
  local file rc=0
  file=$(mktemp "$WORK/out.XXXXXX")
  zs_wine "$@" >"$file" 2>&1 </dev/null || rc=$?
  tr -d '\r' <"$file"
  rm -f "$file"
  return $rc
}

# Runs a Windows program and prints its whole exit code ("exit=N"): the
# Linux exit status keeps only 8 bits of it. A batch file waits for a GUI
# program as it waits for any other.
zs_run_code() {  # windows-path-of-program args...
  local bat="$WORK/run.$BASHPID.$RANDOM.bat"
  printf '@echo off\r\n%s\r\necho exit=%%ERRORLEVEL%%\r\n' "$*" >"$bat"
  zs_wine_out cmd /c "$(zs_winpath "$bat")" | sed -n 's/^exit=//p' | tail -n 1
}

# The Windows path of a Unix path (drive Z: maps the root).
zs_winpath() {
  printf 'Z:%s' "$(printf '%s' "$1" | tr '/' '\\')"
}

# The Unix path of a path inside drive C: of the prefix.
zs_cpath() {  # C:\-relative path with backslashes
  printf '%s/drive_c/%s' "$WINEPREFIX" "$(printf '%s' "$1" | tr '\\' '/')"
}

# Stages the example product (its PackageFiles with the built hello.exe)
# into DIR; SED_SCRIPT, if given, edits the setup script. A test may add or
# change files under DIR/PackageFiles before it packs the stage.
zs_stage_example() {  # dir [sed-script]
  local dir=$1
  rm -rf "$dir"
  mkdir -p "$dir"
  cp -a "$ZS_SRC/examples/hello/PackageFiles" "$dir/"
  mkdir -p "$dir/PackageFiles/Bin"
  cp "$HELLO" "$dir/PackageFiles/Bin/hello.exe"
  if [ -n "${2:-}" ]; then sed -i "$2" "$dir/PackageFiles/SetupScript.xml"; fi
}

# A sed script that takes the start of the program out of the example's
# finish list: a running hello.exe would hold files the tests compare.
ZS_NO_FINISH_SED='/<Action name="Install Finish">/,/<\/Action>/{/<StartProcess/d}'

# Builds the installer OUT from a staged product.
zs_pack() {  # dir out
  # shellcheck disable=SC2086  # ZS_BUILD_ARGS: more options of zpack build, such as --store
  "$ZPACK" build "$1" -o "$2" --stub "$STUB" ${ZS_BUILD_ARGS:-} >"$WORK/zpack.out" 2>&1 \
    || { cat "$WORK/zpack.out" >&2; zs_fail "zpack build of $1 failed"; }
}

# Stages the example product into DIR and builds the installer OUT from it;
# SED_SCRIPT, if given, edits the setup script first.
zs_build_example() {  # dir out [sed-script]
  zs_stage_example "$1" "${3:-}"
  zs_pack "$1" "$2"
}

# Makes the package record of an installer whose package a test changed on
# purpose match the package again (its digest and check value), so that the
# installer gets past its check to what the test is about.
zs_reseal() {  # installer
  local info
  info=$("$ZPACK" list --info "$1" 2>/dev/null)
  python3 - "$1" "$(sed -n 's/^record at\t\([0-9]*\) .*/\1/p' <<<"$info")" \
    "$(sed -n 's/^stored at\t\([0-9]*\) .*/\1/p' <<<"$info")" \
    "$(sed -n 's/^stored size\t\([0-9]*\) .*/\1/p' <<<"$info")" <<'PY' || zs_fail "cannot reseal $1"
import hashlib, sys, zlib
path, record, stored, size = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4])
with open(path, 'r+b') as f:
    f.seek(stored)
    data = f.read(size)
    f.seek(record)
    r = bytearray(f.read(80))
    if r[4] == 1:  # the first records: the SHA-256 of the bytes as one stream
        digest = hashlib.sha256(data).digest()
    else:  # the SHA-256 of the SHA-256s of its 4 MiB pieces
        piece = 4 << 20
        digest = hashlib.sha256(b''.join(hashlib.sha256(data[i:i + piece]).digest()
                                         for i in range(0, len(data), piece))).digest()
    r[40:72] = digest
    r[76:80] = (zlib.crc32(bytes(r[:76])) & 0xFFFFFFFF).to_bytes(4, 'little')
    f.seek(record)
    f.write(r)
PY
}

# The example's installation directory and uninstall entry in this prefix.
# The installer puts the product under the 32-bit program files folder
# ("Program Files (x86)" on 64-bit Windows, for a 64-bit installer too) and
# writes the entry into the 32-bit view of the registry, which on 64-bit
# Windows lies under Wow6432Node.
zs_example_paths() {
  local pf="Program Files (x86)" software='SOFTWARE\Wow6432Node'
  if [ "$ZS_KIND" = win32 ]; then pf="Program Files" software='SOFTWARE'; fi
  PF_DIR=$(zs_cpath "$pf")
  SOFTWARE_KEY="HKLM\\$software"
  INSTALL_DIR=$(zs_cpath "$pf/Zerpane Example Software/Hello Zerpane")
  INSTALL_WIN="C:\\$pf\\Zerpane Example Software\\Hello Zerpane"
  PRODUCT_CODE='{3C0E6A52-9D1B-4F7A-8E25-61B0C4D9A7F3}'
  UNINSTALL_KEY="HKLM\\$software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\$PRODUCT_CODE"
  # The product's install record, and the key that holds the pointers to
  # the journals of running transactions (one value per product).
  RECORD_KEY="HKLM\\$software\\ZerpaneV2\\InstallRecords\\$PRODUCT_CODE"
  POINTER_KEY="HKLM\\$software\\ZerpaneV2\\Transactions"
}

# Prints the uninstall entry (reg query), or fails when it is missing.
zs_query_entry() {
  zs_wine_out reg query "$UNINSTALL_KEY"
}

# Re-runs the calling test on a virtual X display, unless it already has one.
# Even a silent install needs a display under Wine, for its invisible
# window. The search for a free display starts at a random number: tests
# that start together would otherwise all try :99 and could end up on one
# server, which the first to finish takes down.
zs_with_display() {  # "$0" "$@"
  if [ -z "${ZS_E2E_DISPLAY:-}" ]; then
    ZS_E2E_DISPLAY=1 exec xvfb-run -a -n $((200 + RANDOM % 700)) -s "-screen 0 1024x768x24" bash "$@"
  fi
}

# What is left in the prefix's temporary directories under a name pattern.
zs_temp_leftovers() {  # pattern
  local d
  for d in "$WINEPREFIX"/drive_c/users/*/AppData/Local/Temp "$WINEPREFIX"/drive_c/users/*/Temp; do
    [ -d "$d" ] && compgen -G "$d/$1"
  done
  return 0
}

# The top-level windows mapped on the display now (id and name, one a
# line); empty when none is. Wine makes an X window for a Windows window
# only once it is shown, so this is the list a person would see.
zs_mapped_windows() {
  local id
  for id in $(xwininfo -root -children 2>/dev/null | sed -n 's/^ *\(0x[0-9a-f]*\) .*/\1/p'); do
    xwininfo -id "$id" 2>/dev/null | grep -q 'Map State: IsViewable' \
      && xwininfo -id "$id" 2>/dev/null | sed -n 's/^xwininfo: Window id: //p'
  done
}

# Watches the display until the file STOP exists (at most LIMIT seconds)
# and appends every mapped window it sees to OUT. Run it in the background.
zs_watch_windows() {  # out stop limit
  local out=$1 stop=$2 end=$((SECONDS + $3))
  : >"$out"
  while [ ! -e "$stop" ] && [ -d "${out%/*}" ] && [ $SECONDS -lt $end ]; do
    zs_mapped_windows >>"$out"
  done
}

# Waits until FILE holds a line matching the extended regular expression
# (at most LIMIT seconds); false when it did not come.
zs_wait_for_line() {  # file regex limit
  local end=$((SECONDS + $3))
  until [ -f "$1" ] && grep -aqE "$2" "$1"; do
    [ $SECONDS -lt $end ] || return 1
    sleep 0.2
  done
}

# Starts a Windows program in the background (through zs_run_code); its
# whole exit code lands in FILE.
zs_launch() {  # file windows-path-of-program args...
  local file=$1; shift
  ( zs_run_code "$@" >"$file" ) &
}

# Waits until a program started by zs_launch has ended (at most LIMIT
# seconds) and checks its exit code; EXPECTED "any" takes every code.
zs_wait_code() {  # file expected label [limit]
  local end=$((SECONDS + ${4:-$(zs_limit 300)}))
  while [ ! -s "$1" ] && [ $SECONDS -lt "$end" ]; do sleep 0.2; done
  local code
  code=$(cat "$1" 2>/dev/null)
  [ -n "$code" ] || zs_fail "$3: did not end within the limit"
  [ "$2" = any ] || [ "$code" = "$2" ] || zs_fail "$3: exit code '$code', not $2"
}

# The processes of this test's prefix whose command line matches PATTERN
# (tests in other prefixes run the same programs at the same time).
zs_prefix_pids() {  # pattern
  local pid
  for pid in $(pgrep -f "$1"); do
    tr '\0' '\n' <"/proc/$pid/environ" 2>/dev/null | grep -qxF "WINEPREFIX=$WINEPREFIX" && echo "$pid"
  done
  return 0
}

# The state of directory trees, one line per entry under each ROOT: its
# path below the root, its kind and mode, and for a file its size, SHA-256,
# modification time (whole seconds) and the DOS attributes Wine keeps in an
# extended attribute. With --no-times the times are left out (to compare
# with another install, whose copies are younger), and so are the contents
# of shortcuts, which hold their targets' times. A root that does not
# exist prints as absent.
zs_tree_state() {  # [--no-times] root...
  python3 - "$@" <<'PY'
import hashlib, os, stat, sys
args = sys.argv[1:]
times = True
if args and args[0] == '--no-times':
    times, args = False, args[1:]
def attrs(path):
    try:
        return os.getxattr(path, 'user.DOSATTRIB', follow_symlinks=False).decode(errors='replace').strip('\0')
    except OSError:
        return '-'
for root in args:
    if not os.path.lexists(root):
        print(f'{root}\tabsent')
        continue
    lines = []
    for top, dirs, files in os.walk(root):
        for name in dirs + files:
            path = os.path.join(top, name)
            rel = os.path.relpath(path, root)
            st = os.lstat(path)
            mode = f'{stat.S_IMODE(st.st_mode):o}'
            if stat.S_ISDIR(st.st_mode):
                lines.append(f'{rel}\tdir\t{mode}')
            elif stat.S_ISREG(st.st_mode):
                with open(path, 'rb') as f:
                    digest = hashlib.sha256(f.read()).hexdigest()
                if not times and name.lower().endswith('.lnk'):
                    digest = 'shortcut'  # it holds its target's times
                when = f'\t{int(st.st_mtime)}' if times else ''
                lines.append(f'{rel}\tfile\t{mode}\t{st.st_size}\t{digest}{when}\t{attrs(path)}')
            else:
                lines.append(f'{rel}\tlink\t{os.readlink(path)}')
    print(f'{root}')
    for line in sorted(lines):
        print(f'  {line}')
PY
}

# Runs command lines in one command interpreter of the prefix and prints
# what they printed.
zs_batch() {  # line...
  local bat="$WORK/batch.$BASHPID.$RANDOM.bat"
  { printf '@echo off\r\n'; printf '%s\r\n' "$@"; } >"$bat"
  zs_wine_out cmd /c "$(zs_winpath "$bat")"
}

# The state of registry keys: every value of each KEY and of its sub-keys,
# one line each ("key<TAB>value line"), sorted, since the order in which
# values are listed is the order in which they were written, which a
# restore does not keep. An absent key prints as absent (and is no
# failure). All keys are read through one command interpreter.
zs_reg_state() {  # key...
  local key lines=()
  for key in "$@"; do
    lines+=("reg query \"$key\" /s >nul 2>nul" "if errorlevel 1 echo $key absent" "if not errorlevel 1 reg query \"$key\" /s")
  done
  { zs_batch "${lines[@]}" || true; } | awk '
    /^HKEY_/ { key = $0; print key; next }
    / absent$/ { print; next }
    /^[ \t]*$/ { next }
    { sub(/^[ \t]+/, ""); print key "\t" $0 }' | sort
}

# The machine's state as the transaction tests compare it: the trees
# ZS_STATE_DIRS and the registry keys ZS_STATE_KEYS (arrays the test sets).
zs_machine_state() {  # [--no-times]
  zs_tree_state "$@" "${ZS_STATE_DIRS[@]}"
  echo "registry"
  zs_reg_state "${ZS_STATE_KEYS[@]}"
}

# Fails unless two states (files written by zs_machine_state) are equal,
# showing how they differ.
zs_expect_same_state() {  # label before after
  diff -u "$2" "$3" >"$WORK/state.diff" || { cat "$WORK/state.diff" >&2; zs_fail "$1: the machine is not as it was"; }
}

# A run's journal lives in %TEMP% ("ZerpaneV2Journal_XXXXXXXX\journal")
# until the run commits or rolls back, with a pointer to it in
# POINTER_KEY. Fails when either is left. (The key that holds the pointers
# is shared by every product and stays.)
zs_expect_no_journal() {  # label
  local left
  left=$(zs_temp_leftovers 'ZerpaneV2Journal_*')
  [ -z "$left" ] || zs_fail "$1: a journal was left: $left"
  left=$(zs_batch "reg query \"$POINTER_KEY\" /v \"$PRODUCT_CODE\" >nul 2>nul" "if not errorlevel 1 echo pointer")
  [ -z "$left" ] || zs_fail "$1: the pointer to a journal was left in $POINTER_KEY"
}

# A step of a list that blocks until the test lets it go: the gate's
# command interpreter writes "started" into $WORK/gate.started, then waits
# until the file $WORK/gate.go exists. ZS_GATE_ELEMENT is the element to put
# into a setup script with sed (its backslashes doubled for sed).
zs_gate_init() {
  local bat="$WORK/gate.bat"
  printf '@echo off\r\necho started>"%s"\r\n:wait\r\nif exist "%s" exit /b 0\r\nping -n 2 127.0.0.1 >nul\r\ngoto wait\r\n' \
    "$(zs_winpath "$WORK/gate.started")" "$(zs_winpath "$WORK/gate.go")" >"$bat"
  ZS_GATE_ELEMENT='<StartProcess Src="cmd.exe" CmdLine="/c '$(zs_winpath "$bat" | sed 's/\\/\\\\/g')'" Silent="true" Wait="true"/>'
}
zs_gate_open() { : >"$WORK/gate.go"; }
zs_gate_close() { rm -f "$WORK/gate.go" "$WORK/gate.started"; }
# Waits until a run has reached the gate (at most LIMIT seconds).
zs_gate_reached() {  # limit
  zs_wait_for_line "$WORK/gate.started" started "$1"
}

# Mounts a tmpfs of SIZE (mount's notation: 2m) at $WORK/drive_LETTER and
# makes it drive LETTER: of the prefix; DRIVE_DIR is where it is mounted.
# Skips the test (exit 77) where no file system can be mounted. The drive
# is unmounted when the test ends.
zs_tmpfs_drive() {  # letter size
  DRIVE_DIR="$WORK/drive_$1"
  mkdir -p "$DRIVE_DIR"
  if ! mount -t tmpfs -o "size=$2" tmpfs "$DRIVE_DIR" 2>"$WORK/mount.err"; then
    echo "skipped: no tmpfs could be mounted for drive $1: ($(cat "$WORK/mount.err")); the test needs root"
    exit 77
  fi
  ZS_MOUNTS+=("$DRIVE_DIR")
  # A test ended by a signal (its time limit) unmounts too.
  trap 'exit 143' TERM INT
  ln -sfn "$DRIVE_DIR" "$WINEPREFIX/dosdevices/$1:"
}
