#!/bin/sh
# Signals to a batch octave-cli during a long design: SIGTERM and SIGHUP end Octave within a
# second, as they end it during its own functions (it saves its workspace, in a folder of the
# test's own, and exits); SIGCHLD, which Octave also notes, leaves the design to finish.
#   signals.sh <octave-cli> <folder of orvane.mex>
set -eu
octave=$1 mex=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
now() { date +%s%N; }
# Runs a design of $2 outputs into 256 cells on one thread, sends $1 once it has begun, and
# leaves in $out what Octave printed and in $ms how long it ran on after the signal.
run() {
  out="$work/out.$1" status=0
  ORVANE_NUM_THREADS=1 "$octave" --quiet --norc --no-history --eval \
    "addpath ('$mex'); rand ('seed', 1); P = rand (2, $2); disp ('started'); orvane (P, 256); disp ('finished')" \
    >"$out" 2>&1 &
  pid=$!
  deadline=$(($(now) + 30000000000))
  until grep -q '^started' "$out"; do
    [ "$(now)" -lt $deadline ] || { echo "Octave did not start:"; cat "$out"; kill -9 $pid; exit 1; }
    sleep 0.02
  done
  sleep 1
  kill -"$1" $pid
  sent=$(now)
  wait $pid || status=$?
  ms=$((($(now) - sent) / 1000000))
}

for sig in TERM HUP; do
  run $sig 20000 # some 10 s of work
  if grep -q '^finished' "$out"; then
    echo "SIG$sig: the design ran to its end, $ms ms after the signal"; exit 1
  fi
  [ $status -ne 0 ] || { echo "SIG$sig: Octave exited with status 0"; cat "$out"; exit 1; }
  echo "SIG$sig: Octave exited (status $status) $ms ms after the signal"
  [ $ms -le 1000 ] || { echo "later than a second"; cat "$out"; exit 1; }
done

run CHLD 10000 # some 2.5 s of work on a quiet machine: the signal comes 1 s in
if [ $status -ne 0 ] || ! grep -q '^finished' "$out"; then
  echo "SIGCHLD: the design did not finish (status $status):"; cat "$out"; exit 1
fi
echo "SIGCHLD: the design went on and finished"
