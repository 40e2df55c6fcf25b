#!/bin/sh
# Runs an aarch64 Linux program under qemu's user-mode emulation, with the C library and loader of
# the cross root. The program is told this script is its own name, so a program that starts
# itself anew (a GoogleTest death test, in a fresh process) comes back here and is emulated again.
#   qemu-run.sh <qemu> <cross root> <program> <argument>...
set -u
if [ -z "${ORVANE_QEMU_PROGRAM:-}" ]; then
  ORVANE_QEMU=$1 QEMU_LD_PREFIX=$2 ORVANE_QEMU_PROGRAM=$3
  export ORVANE_QEMU QEMU_LD_PREFIX ORVANE_QEMU_PROGRAM
  shift 3
fi
exec "$ORVANE_QEMU" -0 "$0" "$ORVANE_QEMU_PROGRAM" "$@"
