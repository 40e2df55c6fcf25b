#!/bin/sh
# Checks orvane.mexw64 as Windows' loader sees it: one export, mexFunction; exactly the host
# services named, from libmx.dll and libmex.dll; no compiler run-time DLL.
#   check-pe.sh <objdump> <MEX file> <libmx services> -- <libmex services>
set -eu
objdump=$1 mex=$2
shift 2
mx="" mex_="" into=mx
for s in "$@"; do
  if [ "$s" = "--" ]; then into=mex; continue; fi
  if [ $into = mx ]; then mx="$mx $s"; else mex_="$mex_ $s"; fi
done
status=0
dump=$("$objdump" -p "$mex")

exports=$(printf '%s\n' "$dump" | sed -n '/^\[Ordinal\/Name Pointer\] Table/,/^$/p' |
          sed -n 's/^[[:space:]]*\[ *[0-9]*\] //p' | sort)
if [ "$exports" != "mexFunction" ]; then
  echo "exports, expected mexFunction alone:"; printf '  %s\n' $exports
  status=1
fi

# The functions imported from one DLL, one a line, sorted.
imported() {
  printf '%s\n' "$dump" | awk -v dll="$1" '
    /DLL Name:/ { inside = ($3 == dll); next }
    inside && NF == 0 { inside = 0 }
    inside && NF >= 3 && $1 ~ /^[0-9a-f]+$/ { print $3 }' | sort
}
for pair in "libmx.dll:$mx" "libmex.dll:$mex_"; do
  dll=${pair%%:*}
  want=$(printf '%s\n' ${pair#*:} | sort)
  got=$(imported "$dll")
  if [ "$got" != "$want" ]; then
    echo "imports from $dll:"; printf '  %s\n' $got; echo "expected:"; printf '  %s\n' $want
    status=1
  fi
done

dlls=$(printf '%s\n' "$dump" | sed -n 's/^[[:space:]]*DLL Name: //p')
for dll in $dlls; do
  case $dll in
    libmx.dll|libmex.dll|KERNEL32.dll|msvcrt.dll|api-ms-win-*.dll) ;;
    *) echo "imports from $dll, which a MATLAB machine need not have"; status=1 ;;
  esac
done

[ $status -eq 0 ] && echo "$mex: exports mexFunction alone; imports from $(echo $dlls)"
exit $status
