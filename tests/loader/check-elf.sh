#!/bin/sh
# Checks orvane.mexa64 as MATLAB's loader sees it: mexFunction@@MEX is its only defined function
# (beside the marker symbol of the version node), it imports exactly the host services named, and
# it needs libmx, libmex and libmat, with no run path of the build machine, and no libstdc++ newer
# than GCC 6's (GLIBCXX_3.4.22): a MATLAB host loads the libstdc++ it bundles before any MEX file.
#   check-elf.sh <readelf> <MEX file> <host service>...
set -eu
readelf=$1 mex=$2
shift 2
status=0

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

newest=$(printf '%s\n' "$syms" | sed -n 's/.*@GLIBCXX_\([0-9.]*\).*/\1/p' | sort -uV | tail -n 1)
if [ -n "$newest" ] && [ "$(printf '%s\n3.4.22\n' "$newest" | sort -V | tail -n 1)" != 3.4.22 ]; then
  echo "needs libstdc++ GLIBCXX_$newest, newer than GLIBCXX_3.4.22:"
  printf '%s\n' "$syms" | awk -v v="GLIBCXX_$newest" 'index($8, v) {print "  " $8}'
  status=1
fi

if "$readelf" -W -d "$mex" | grep -Eq '\((RPATH|RUNPATH)\)'; then
  echo "has a run path:"; "$readelf" -W -d "$mex" | grep -E '\((RPATH|RUNPATH)\)'
  status=1
fi

[ $status -eq 0 ] && echo "$mex: exports mexFunction@@MEX alone; imports $(echo $imports); needs $(echo $needed)"
exit $status
