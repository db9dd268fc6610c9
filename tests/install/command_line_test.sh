#!/bin/bash
# --help and --version answer on standard output and end the program without
# a window; Qt's standard options go to Qt; anything else on the command line
# ends it with status 1 and a message on standard error; with no options the
# window starts.
set -uo pipefail
exe=$1 version=$2
failed=0
fail() { echo "$*"; failed=1; }
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

# No display at all: a program that opened a window would abort here.
run() { env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=xcb "$exe" "$@" >"$out/stdout" 2>"$out/stderr"; }

for option in --help -h; do
  run "$option"; status=$?
  [[ $status == 0 ]] || fail "$option: status $status, $(cat "$out/stderr")"
  if ! { grep -q -- '--version' "$out/stdout" && grep -q '^Usage: ' "$out/stdout"; }; then
    fail "$option printed: $(cat "$out/stdout")"
  fi
done
for option in --version -v; do
  run "$option"; status=$?
  [[ $status == 0 && $(cat "$out/stdout") == "netsonde $version" ]] ||
    fail "$option: status $status, printed '$(cat "$out/stdout")'"
done

# Qt's options before or after ours: still no display needed.
for args in "-style Fusion --version" "--version -platform offscreen" "-style=Fusion -v"; do
  # shellcheck disable=SC2086  # each case is a list of words
  run $args; status=$?
  [[ $status == 0 && $(cat "$out/stdout") == "netsonde $version" ]] ||
    fail "'$args': status $status, printed '$(cat "$out/stdout")', said '$(cat "$out/stderr")'"
done

for args in "--bogus" "-x" "host.example" "--version --bogus" "-- --help" "-style" "--watch one two"; do
  # shellcheck disable=SC2086  # each case is a list of words
  run $args; status=$?
  [[ $status == 1 ]] || fail "'$args': status $status, wanted 1"
  [[ ! -s $out/stdout ]] || fail "'$args' printed on standard output: $(cat "$out/stdout")"
  if ! { grep -q '^netsonde: ' "$out/stderr" && grep -q -- "--help" "$out/stderr"; }; then
    fail "'$args' said: $(cat "$out/stderr")"
  fi
done

# A bad value of the watch's options: status 2, and a message that names
# the option.
for args in "--watch h --proto sctp" "--watch h --proto udp --port 0" "--watch h --port 443" \
    "--watch h --interval 0.1" "--proto tcp"; do
  # shellcheck disable=SC2086  # each case is a list of words
  run $args; status=$?
  option=$(grep -o -- '--[a-z]*' <<<"$args" | tail -1)
  [[ $status == 2 ]] || fail "'$args': status $status, wanted 2"
  grep -q -- "^netsonde: $option" "$out/stderr" || fail "'$args' said: $(cat "$out/stderr")"
done

# No display and no platform that needs none: a message and status 1, not
# the toolkit's abort and its core dump.
for args in "" "--watch 127.0.0.1" "--open $out/none.json"; do
  # shellcheck disable=SC2086  # each case is a list of words
  env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$exe" $args >"$out/stdout" 2>"$out/stderr"
  status=$?
  [[ $status == 1 ]] || fail "no display, '$args': status $status, wanted 1"
  grep -qx 'netsonde needs a display (X11 or Wayland); for a report without one, see --report' \
    "$out/stderr" || fail "no display, '$args' said: $(cat "$out/stderr")"
done
run; status=$?
[[ $status == 1 ]] || fail "QT_QPA_PLATFORM=xcb without a display: status $status, wanted 1"

# Still running after three seconds: the window came up and stays.
QT_QPA_PLATFORM=offscreen timeout 3 "$exe" >/dev/null 2>&1; status=$?
[[ $status == 124 ]] || fail "without options the program ended with status $status"

# Qt takes its own options: -platform picks the platform where there is no
# display (xcb would end the program at once), and -style reaches Qt, which
# names a style it does not know and takes one it knows without a word.
gui() { env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM timeout 3 "$exe" "$@" >"$out/stdout" 2>"$out/stderr"; }
for args in "-platform offscreen" "-platform offscreen -style Fusion" "--platform offscreen --style Fusion" \
    "-style=Fusion -platform offscreen -qwindowgeometry 400x300+10+10 -reverse"; do
  # shellcheck disable=SC2086  # each case is a list of words
  gui $args; status=$?
  [[ $status == 124 ]] || fail "'$args': ended with status $status, $(cat "$out/stderr")"
  ! grep -qiE 'unknown option|invalid style' "$out/stderr" || fail "'$args' said: $(cat "$out/stderr")"
done
gui -platform offscreen -style NoSuchStyle
grep -q "invalid style override 'NoSuchStyle'" "$out/stderr" ||
  fail "-style NoSuchStyle never reached Qt: $(cat "$out/stderr")"

# A watch window besides: empty, or watching a host (the loopback address,
# which needs no lookup).
for args in "--watch" "--watch 127.0.0.1" "--watch=127.0.0.1" \
    "--watch 127.0.0.1 --proto tcp --port 22 --interval 0.5"; do
  # shellcheck disable=SC2086
  QT_QPA_PLATFORM=offscreen timeout 3 "$exe" $args >/dev/null 2>&1; status=$?
  [[ $status == 124 ]] || fail "'$args' ended with status $status"
done

# The report for scripts needs no display and no platform plugin; UDP and
# TCP to the loopback address need no privilege and are answered (a port
# unreachable, a reset). Standard error is no terminal: no progress.
report() {
  env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM timeout 20 "$exe" --report 127.0.0.1 \
    --count 2 --interval 0.2 "$@" >"$out/stdout" 2>"$out/stderr"
}
report --proto udp; status=$?
[[ $status == 0 && ! -s $out/stderr ]] || fail "--report text: status $status, $(cat "$out/stderr")"
grep -q '^Target:   127.0.0.1$' "$out/stdout" && grep -qE '^  1  .*127\.0\.0\.1.* 0\.0% +2 ' \
  "$out/stdout" || fail "--report text printed: $(cat "$out/stdout")"
report --proto tcp --port 9 --format csv; status=$?
[[ $status == 0 && $(wc -l <"$out/stdout") == 2 ]] &&
  grep -q '^target,address,' "$out/stdout" && grep -q '^127\.0\.0\.1,.*,2,1,.*,tcp,9,' "$out/stdout" ||
  fail "--report csv: status $status, printed: $(cat "$out/stdout")"
report --proto udp --format json; status=$?
[[ $status == 0 ]] && grep -q '"format": "netsonde-watch-report"' "$out/stdout" &&
  grep -q '"rounds": 2' "$out/stdout" && [[ $(grep -c '"rtt_ms"' "$out/stdout") == 2 ]] ||
  fail "--report json: status $status, printed: $(cat "$out/stdout")"
# A bad command line for a script: status 2, and the option named.
for args in "--count 0" "--count x" "--format xml" "--proto sctp" "--interval 0.1" \
    "--bogus" "--watch" "--open r.json" "extra"; do
  # shellcheck disable=SC2086  # each case is a list of words
  report $args; status=$?
  word=$(grep -o -- '[-a-z]*' <<<"$args" | head -1)
  word=${word#--}
  [[ $status == 2 && ! -s $out/stdout ]] || fail "--report $args: status $status, wanted 2"
  grep -q -- "^netsonde: .*$word" "$out/stderr" || fail "--report $args said: $(cat "$out/stderr")"
done
env -u DISPLAY -u WAYLAND_DISPLAY "$exe" --report >/dev/null 2>"$out/stderr"; status=$?
[[ $status == 2 ]] && grep -q -- "--report\|'report'" "$out/stderr" ||
  fail "--report without its host: status $status, $(cat "$out/stderr")"
for args in "--count 3" "--format csv"; do
  # shellcheck disable=SC2086
  run $args; status=$?
  [[ $status == 2 ]] && grep -q -- "^netsonde: ${args%% *} needs --report" "$out/stderr" ||
    fail "'$args' without --report: status $status, $(cat "$out/stderr")"
done

# A report saved by --report opens in a watch window, which stays.
report --proto udp --format json >/dev/null 2>&1
cp "$out/stdout" "$out/saved.json"
QT_QPA_PLATFORM=offscreen timeout 3 "$exe" --open "$out/saved.json" >/dev/null 2>&1; status=$?
[[ $status == 124 ]] || fail "--open ended with status $status"
exit $failed
