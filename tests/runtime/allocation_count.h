// Counts the heap allocations of the test binary (it replaces operator new),
// to pin paths that must not allocate.
#pragma once

namespace klampakt_test {

/// Allocations made so far by operator new.
long AllocationCount();

}  // namespace klampakt_test
