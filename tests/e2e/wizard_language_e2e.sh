#!/usr/bin/env bash
# The wizard speaks the system's language: with Wine set to Chinese (PRC),
# Chinese (Taiwan) and English (Wine takes the system language from
# LC_ALL), the example product's wizard shows the script's zh_cn, zh_tw and
# en_us texts. Each wizard is then cancelled (exit code 1602).
#
#   wizard_language_e2e.sh SOURCE_DIR BUILD_DIR PREFIX_KIND
set -uo pipefail
. "$(dirname "$0")/install_lib.sh"
zs_with_display "$0" "$@"
zs_e2e_init "$1" "$2" "$3" wizard-language
start=$SECONDS

zs_build_example "$WORK/stage" "$WORK/Setup.exe"
setup=$(zs_winpath "$WORK/Setup.exe")

status=0
for row in "zh_CN.UTF-8|Hello Zerpane 安装程序|安装|取消" \
           "zh_TW.UTF-8|Hello Zerpane 安裝程式|安裝|取消" \
           "en_US.UTF-8|Hello Zerpane Setup|Install|Cancel"; do
  IFS='|' read -r locale caption install cancel <<<"$row"
  ZS_WINE_LOCALE=$locale
  ( zs_run_code "$setup" >"$WORK/code" ) &
  runner=$!
  out=$(zs_wine_out "$DRIVER" --timeout "$(zs_limit 60)" show)
  if grep -qxF $'caption\t'"$caption" <<<"$out" && grep -qxF $'1002\tvisible\tenabled\t'"$install" <<<"$out" \
     && grep -qxF $'1003\tvisible\tenabled\t'"$cancel" <<<"$out"; then
    echo "ok: $locale shows '$caption'"
  else
    echo "FAIL: $locale: expected the caption '$caption' and the buttons '$install', '$cancel'" >&2
    echo "$out" >&2
    status=1
  fi
  zs_wine_out "$DRIVER" --timeout "$(zs_limit 30)" click 1003 >/dev/null || echo "the click on Cancel failed" >&2
  wait $runner
  code=$(cat "$WORK/code")
  [ "$code" = 1602 ] || { echo "FAIL: $locale: Cancel gave exit code '$code', not 1602" >&2; status=1; }
  # One wineserver per locale: the system language is read when it starts.
  timeout "$(zs_limit 60)" wineserver -w
done
echo "wizard language: $([ $status -eq 0 ] && echo ok || echo failed) ($((SECONDS - start)) s)"
exit $status
