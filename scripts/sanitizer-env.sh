# Sourced by the sanitizer and fuzz runs: every report ends the program with
# an error, leaks included; stacks are printed in full. Leaks inside Qt's own
# DBus thread (not ours to free) are suppressed by name in lsan.supp.
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
export ASAN_OPTIONS="detect_leaks=1:halt_on_error=1:abort_on_error=0:exitcode=66:detect_odr_violation=0:check_initialization_order=1"
export LSAN_OPTIONS="suppressions=$here/lsan.supp:print_suppressions=0:exitcode=66"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:exitcode=66"
