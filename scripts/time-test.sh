#!/bin/sh
# Runs a command and appends its CPU time (user, system), wall time and command line to
# $TEST_CPU_LOG (needs /usr/bin/time, Debian package time). As the launcher of every test of a build folder:
#   cmake -B build/test -DCMAKE_CROSSCOMPILING_EMULATOR="$PWD/scripts/time-test.sh"
#   TEST_CPU_LOG=/tmp/test-cpu.log ctest --test-dir build/test
#   sort -rn /tmp/test-cpu.log | head   # the test processes with the most user time
# and -UCMAKE_CROSSCOMPILING_EMULATOR to drop it again.
exec /usr/bin/time -a -o "${TEST_CPU_LOG:-/tmp/test-cpu.log}" -f "%U %S %e %C" "$@"
