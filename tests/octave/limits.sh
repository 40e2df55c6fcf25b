#!/bin/sh
# A real Octave process under each kind of memory limit: the address-space and data limits
# (prlimit), and a control group's limit where this machine lets the test make a child group of
# its own (skipped with a message where it does not).
#   limits.sh <octave-cli> <folder of orvane.mex> <limits_call.m>
set -eu
octave=$1 mex=$2 script=$3
gib=$((1 << 30))

echo "address space limited to 4 GiB:"
prlimit --as=$((4 * gib)) -- "$octave" --quiet --norc --no-history "$script" "$mex" \
  "the address-space limit (RLIMIT_AS)"
echo "data limited to 4 GiB:"
prlimit --data=$((4 * gib)) -- "$octave" --quiet --norc --no-history "$script" "$mex" \
  "the data-segment limit (RLIMIT_DATA)"

# A child of this process's own memory group (cgroup v1, or v2 with the memory controller
# delegated), limited to 1 GiB; the shell moves itself in, runs Octave, and the group is removed.
group=""
v1=$(sed -n 's/^[0-9]*:\([^:]*,\)\{0,1\}memory\(,[^:]*\)\{0,1\}:\(.*\)$/\3/p' /proc/self/cgroup)
v2=$(sed -n 's/^0:://p' /proc/self/cgroup)
if [ -n "$v1" ] && [ -d "/sys/fs/cgroup/memory$v1" ]; then
  parent="/sys/fs/cgroup/memory${v1%/}" limit=memory.limit_in_bytes
elif [ -n "$v2" ] && [ -f "/sys/fs/cgroup${v2%/}/memory.max" ]; then
  parent="/sys/fs/cgroup${v2%/}" limit=memory.max
else
  echo "control group limit: skipped, no memory controller found for this process"
  exit 0
fi
group="$parent/orvane-limits-$$"
if ! mkdir "$group" 2>/dev/null; then
  echo "control group limit: skipped, cannot make a group under $parent"
  exit 0
fi
trap 'rmdir "$group" 2>/dev/null || true' EXIT
if ! echo $gib >"$group/$limit" 2>/dev/null; then
  echo "control group limit: skipped, cannot set $limit in $group"
  exit 0
fi
echo "control group limited to 1 GiB:"
status=0
sh -c 'echo $$ 2>/dev/null >"$1/cgroup.procs" || exit 77; shift; exec "$@"' sh "$group" \
  "$octave" --quiet --norc --no-history "$script" "$mex" "the control group's memory limit" || status=$?
if [ $status -eq 77 ]; then
  echo "control group limit: skipped, cannot move a process into $group"
  status=0
fi
exit $status
