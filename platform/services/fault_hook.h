#pragma once

// Test-only faults. Builds configured with TESSARY_FAULT_HOOKS read the variable TESSARY_FAULT,
// a comma-separated list of `point:N`, and FaultDue(point) answers true on the Nth call for that
// point (counted from 1). Other builds compile every check away.

namespace dos {

#ifdef TESSARY_FAULT_HOOKS
/// True when the test configuration asks this call at `point` to fail.
bool FaultDue(const char* point);
/// True when the test configuration names `point` at all.
bool FaultPlanned(const char* point);
/// True when the test configuration names a point that does not begin with `prefix`.
bool FaultPlannedBeside(const char* prefix);
#else
inline bool FaultDue(const char*) {
  return false;
}
inline bool FaultPlanned(const char*) {
  return false;
}
inline bool FaultPlannedBeside(const char*) {
  return false;
}
#endif

}  // namespace dos
