#!/usr/bin/env bash
# Builds the fuzzer of the host's channel and native-ad readers with clang and runs it for a
# bounded time.
# Usage: tools/fuzz-ads.sh [SECONDS (default 60)] [CORPUS_DIR (default /tmp/ads-corpus)]
# Installs nothing: run tools/install-deps.sh first (it installs clang).
set -euo pipefail

. "$(dirname "${BASH_SOURCE[0]}")/fuzz-common.sh"
fuzz_setup /tmp/ads-corpus "$@"
fuzz_build rd_ads_readers_fuzz

# Seeds: a channel description and a native-ad message, so the fuzzer starts inside both readers.
mkdir -p "$corpus"
[ -e "$corpus/channel.json" ] || cat > "$corpus/channel.json" <<'JSON'
{"channelName": "huawei", "mail": "a@b.c", "moreGames": true, "ysclBtn": true, "showMail": false,
 "showAdIcon": true, "showExit": true, "showLogout": false, "platform": "5"}
JSON
[ -e "$corpus/native.json" ] || cat > "$corpus/native.json" <<'JSON'
{"code": 200.0, "adList": [{"adId": "a1", "title": "t", "source": "s", "icon": "", "creativeType": 8,
 "imgUrlList": ["http://127.0.0.1/a.png", "http://127.0.0.1/b.png"], "extra": null}],
 "config": {"closeBgBtn": true, "isTest": false, "closeBtnWidth": 40, "closePosY": 10},
 "icon": {"type": 2, "horizontal": "right", "vertical": "top", "horizontal_num": 10}}
JSON

"$build/ads/rd_ads_readers_fuzz" -max_total_time="$seconds" "$corpus"
