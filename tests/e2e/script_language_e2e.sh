#!/usr/bin/env bash
# The system language as the setup script sees it: runs the script tests'
# language check with Wine set to several locales (Wine takes the system's
# default language and ANSI code page from LC_ALL) and tells the test which
# language code each must give.
#
#   script_language_e2e.sh SOURCE_DIR BUILD_DIR PREFIX_KIND
set -euo pipefail

src=$1 build=$2 kind=$3
: "${ZS_WINE_RUN:?}" "${ZS_WINE_ROOT:?}"
tests="$build/script_tests.exe"
[ -f "$tests" ] || { echo "no $tests: build the script_tests target" >&2; exit 1; }

status=0
for pair in en_US.UTF-8:1 zh_CN.UTF-8:0 zh_TW.UTF-8:2 zh_HK.UTF-8:2 fr_FR.UTF-8:3 \
            ja_JP.UTF-8:5; do
  locale=${pair%%:*} code=${pair##*:}
  if ! out=$(LC_ALL=$locale ZS_EXPECT_LANGUAGE=$code ZS_PREFIX_KIND=$kind \
             "$ZS_WINE_RUN" --root "$ZS_WINE_ROOT" "$kind" --prefix script-language "$tests" \
             --gtest_filter='SystemLanguage.*' 2>&1); then
    echo "FAIL: $locale should give language $code" >&2
    echo "$out" >&2
    status=1
  elif ! grep -q '\[  PASSED  \] 1 test' <<<"$out"; then
    echo "FAIL: $locale: the language check did not run" >&2
    echo "$out" >&2
    status=1
  else
    echo "ok: $locale gives language $code"
  fi
done
exit $status
