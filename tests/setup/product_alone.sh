#!/bin/sh
# `cmake -S . -B build` without GoogleTest and Google Benchmark: the product configures alone and
# says what it left out; asking for the tests then stops with the packages to install.
# Run as: product_alone.sh <cmake> <sources> <scratch folder>
cmake=$1 src=$2 dir=$3
missing="-DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON"
rm -rf "$dir"
# shellcheck disable=SC2086 # $missing is two arguments
out=$("$cmake" -S "$src" -B "$dir/alone" $missing 2>&1) || {
  echo "$out"; echo "the product alone did not configure"; exit 1; }
for left in "the tests are left out" "the benchmarks are left out"; do
  echo "$out" | grep -q "orvane: $left" || { echo "$out"; echo "no message: $left"; exit 1; }
done
test ! -e "$dir/alone/CTestTestfile.cmake" || { echo "tests configured without GoogleTest"; exit 1; }
# shellcheck disable=SC2086
if out=$("$cmake" -S "$src" -B "$dir/asked" $missing -DORVANE_TESTS=ON 2>&1); then
  echo "$out"; echo "ORVANE_TESTS=ON configured without GoogleTest"; exit 1
fi
# CMake wraps an error's lines.
echo "$out" | tr -s ' \n' '  ' | grep -q "apt-get install googletest libgtest-dev" || {
  echo "$out"; echo "no advice"; exit 1; }
rm -rf "$dir"
