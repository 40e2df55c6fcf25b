#!/bin/sh
# The front ends (src/mex, python) include, of the project's own headers, only the design unit's
# and the platform's public ones, the host's mex.h and the MEX functions' shared gateway.h.
# Run as: front_ends.sh <top of the sources>
cd "$1" || exit 1
public='call.h design.h interrupt.h mex.h gateway.h'
status=0
for f in src/mex/*.cpp python/*.cpp; do
  for h in $(sed -n 's/^#include "\([^"]*\)".*/\1/p' "$f"); do
    case " $public " in
      *" $h "*) ;;
      *) echo "$f includes $h, which is no public header of the design unit or the platform"; status=1 ;;
    esac
  done
done
[ $status -ne 0 ] || echo "the front ends include only $public"
exit $status
