#!/bin/sh
# Checks orvane.mexa64 as MATLAB's loader sees it: mexFunction@@MEX is its only defined function
# (beside the marker symbol of the version node), it imports exactly the host services named, and
# it needs libmx, libmex and libmat, with no run path of the build machine, no C library newer
# than glibc 2.17 and no libstdc++ newer than GCC 6's (GLIBCXX_3.4.22, CXXABI_1.3.10): a MATLAB host
# loads the libstdc++ it bundles before any MEX file. The only weak imports are the hosts'
# interrupt polls and Octave's answer to signals (and the toolchain's own), bound when the host has
# them.
#   check-elf.sh <readelf> <MEX file> <host service>...
set -eu
readelf=$1 mex=$2
shift 2
status=0 versions=""

# The rows of the dynamic symbol table: Num Value Size Type Bind Vis Ndx Name.
syms=$("$readelf" -W --dyn-syms -V "$mex" |
       awk '/^Symbol table .\.dynsym/ { inside = 1; next } inside && NF == 0 { inside = 0 }
            inside && $1 ~ /^[0-9]+:$/ && NF >= 8')
# Local symbols (the section symbols the aarch64 linker lists) are out of a host's reach.
defined=$(printf '%s\n' "$syms" | awk '$7 != "UND" && $5 != "LOCAL" {print $4 "/" $8}' | sort)
if [ "$defined" != "$(printf 'FUNC/mexFunction@@MEX\nOBJECT/MEX')" ]; then
  echo "defined symbols, expected the function mexFunction@@MEX and the node MEX alone:"
  printf '  %s\n' $defined
  status=1
fi

# Host services carry no symbol version; the C and C++ run-time libraries' symbols all do.
imports=$(printf '%s\n' "$syms" | awk '$7 == "UND" && $5 == "GLOBAL" && $8 !~ /@/ {print $8}' | sort)
expected=$(printf '%s\n' "$@" | sort)
if [ "$imports" != "$expected" ]; then
  echo "host imports differ (< found, > expected):"
  printf '%s\n' "$imports" >"${TMPDIR:-/tmp}/orvane-imports.$$"
  printf '%s\n' "$expected" | diff "${TMPDIR:-/tmp}/orvane-imports.$$" - || true
  rm -f "${TMPDIR:-/tmp}/orvane-imports.$$"
  status=1
fi

needed=$("$readelf" -W -d "$mex" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p')
for lib in libmx.so libmex.so libmat.so; do
  printf '%s\n' "$needed" | grep -qx "$lib" || { echo "$lib is not needed"; status=1; }
done

# The newest version of each run-time library that a symbol needs, against the oldest allowed.
for floor in GLIBC_2.17 GLIBCXX_3.4.22 CXXABI_1.3.10; do
  lib=${floor%_*} max=${floor##*_}
  newest=$(printf '%s\n' "$syms" | sed -n "s/.*@${lib}_\([0-9.]*\).*/\1/p" | sort -uV | tail -n 1)
  if [ -n "$newest" ] && [ "$(printf '%s\n%s\n' "$newest" "$max" | sort -V | tail -n 1)" != "$max" ]; then
    echo "needs ${lib}_$newest, newer than $floor:"
    printf '%s\n' "$syms" | awk -v v="@${lib}_$newest" 'index($8, v) {print "  " $8}'
    status=1
  fi
  [ -z "$newest" ] || versions="$versions ${lib}_$newest"
done

weak=$(printf '%s\n' "$syms" | awk '$7 == "UND" && $5 == "WEAK" && $8 !~ /@/ {print $8}' |
       grep -Ev '^(__gmon_start__|_ITM_(de)?registerTMCloneTable)$' | sort)
if [ "$weak" != "$(printf 'octave_handle_signal\noctave_interrupt_state\noctave_signal_caught\nutIsInterruptPending')" ]; then
  echo "weak imports, expected the hosts' interrupt polls alone:"
  printf '  %s\n' $weak
  status=1
fi

if "$readelf" -W -d "$mex" | grep -Eq '\((RPATH|RUNPATH)\)'; then
  echo "has a run path:"; "$readelf" -W -d "$mex" | grep -E '\((RPATH|RUNPATH)\)'
  status=1
fi

[ $status -eq 0 ] && echo "$mex: exports mexFunction@@MEX alone; imports $(echo $imports); needs $(echo $needed); newest versions:$versions"
exit $status
