#!/bin/sh
# Ctrl-C in an interactive Octave, sent through tmux as a user's terminal sends it: the running
# statement stops (a loop of designs inside try/catch included), the prompt is back within a
# second, and the next design answers.
#   interrupt.sh <octave> <folder for the path> <statement that runs for seconds> [seconds to
#   wait after it started before Ctrl-C: 1]
set -eu
octave=$1 dir=$2 long=$3 delay=${4:-1}
sock=orvane-interrupt-$$
t() { tmux -L "$sock" "$@"; }
trap 't kill-server 2>/dev/null || true' EXIT
now() { date +%s%N; }
screen() { t capture-pane -p -S -200; }

# Waits until the terminal shows a line matching the extended regex $1 (the $3-th such line
# when given), at most $2 seconds.
wait_for() {
  deadline=$(($(now) + $2 * 1000000000))
  while [ "$(screen | grep -Ec -- "$1")" -lt "${3:-1}" ]; do
    if [ "$(now)" -gt $deadline ]; then
      echo "nothing matching '$1' within $2 s; the terminal shows:"
      screen | grep -v '^$'
      exit 1
    fi
    sleep 0.02
  done
}

t new-session -d -x 250 -y 50 "exec \"$octave\" --no-gui --norc --no-history --quiet"
wait_for '^octave:[0-9]+>' 30 1
t send-keys "addpath ('$dir'); disp ('started'); $long; disp ('finished')" Enter
wait_for '^started' 30
sleep "$delay"
t send-keys C-c
sent=$(now)
wait_for '^octave:[0-9]+>' 600 2
back=$((($(now) - sent) / 1000000))
if screen | grep -q '^finished'; then
  echo "the statement ran to its end, $back ms after Ctrl-C: it was not interrupted"
  exit 1
fi
if screen | grep '^error:' | grep -vq 'nterrupt'; then
  echo "the statement failed otherwise:"; screen | grep '^error:'
  exit 1
fi
echo "prompt back $back ms after Ctrl-C"
[ $back -le 1000 ] || { echo "later than a second"; exit 1; }

t send-keys "disp (orvane ([0.4 0.3 0.2 0.1; 0.1 0.2 0.3 0.4], 2))" Enter
wait_for '^octave:[0-9]+>' 30 3
if ! screen | grep -Eq '^ *0 +0 +1 +1 *$'; then
  echo "the next design did not answer; the terminal shows:"
  screen | grep -v '^$'
  exit 1
fi
echo "the next design answered"
