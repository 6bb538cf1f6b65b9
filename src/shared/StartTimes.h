#pragma once
// Where the time of a start goes: with QUILLA_START_TIMES set, each mark
// prints the milliseconds since the process began and since the previous
// mark (to standard error), so a slow start can be taken apart without a
// profiler. Without the variable a mark costs one flag test.
namespace starttimes {

void Mark(const char *what);

}  // namespace starttimes
