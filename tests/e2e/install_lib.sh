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
  local rc=$? jobs
  # What the test left running in the background (a watcher, a program
  # waited for) ends with it.
  jobs=$(jobs -p)
  [ -z "$jobs" ] || kill $jobs 2>/dev/null
  if [ -n "${WINEPREFIX:-}" ] && [ -d "$WINEPREFIX" ]; then
    wineserver -k >/dev/null 2>&1 || true
    rm -rf "$ZS_ROOT"
  fi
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
# into DIR and builds the installer OUT from it; SED_SCRIPT, if given, edits
# the setup script first.
zs_build_example() {  # dir out [sed-script]
  local dir=$1 out=$2
  rm -rf "$dir"
  mkdir -p "$dir"
  cp -a "$ZS_SRC/examples/hello/PackageFiles" "$dir/"
  mkdir -p "$dir/PackageFiles/Bin"
  cp "$HELLO" "$dir/PackageFiles/Bin/hello.exe"
  if [ -n "${3:-}" ]; then sed -i "$3" "$dir/PackageFiles/SetupScript.xml"; fi
  # shellcheck disable=SC2086  # ZS_BUILD_ARGS: more options of zpack build, such as --store
  "$ZPACK" build "$dir" -o "$out" --stub "$STUB" ${ZS_BUILD_ARGS:-} >"$WORK/zpack.out" 2>&1 \
    || { cat "$WORK/zpack.out" >&2; zs_fail "zpack build of $dir failed"; }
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
  INSTALL_DIR=$(zs_cpath "$pf/Zerpane Example Software/Hello Zerpane")
  INSTALL_WIN="C:\\$pf\\Zerpane Example Software\\Hello Zerpane"
  UNINSTALL_KEY="HKLM\\$software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\{3C0E6A52-9D1B-4F7A-8E25-61B0C4D9A7F3}"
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
