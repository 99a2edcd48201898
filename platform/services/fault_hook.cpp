/*
 * Makes chosen calls fail in test builds, following a plan parsed from TESSARY_FAULT at the first
 * query and kept until the program ends. FaultDue counts calls against that plan; the other two
 * functions only look at its names and leave the counts alone.
 */
#include "platform/services/fault_hook.h"

#ifdef TESSARY_FAULT_HOOKS

#include <cstdlib>
#include <map>
#include <string>

namespace dos {

namespace {

struct FaultPlan {
  std::map<std::string, long> dueAt;
  std::map<std::string, long> calls;
};

FaultPlan ReadPlan() {
  FaultPlan plan;
  const char* text = std::getenv("TESSARY_FAULT");
  std::string spec = text ? text : "";
  size_t start = 0;
  while (start < spec.size()) {
    size_t end = spec.find(',', start);
    if (end == std::string::npos) end = spec.size();
    std::string item = spec.substr(start, end - start);
    size_t colon = item.find(':');
    // An item without a colon is dropped, and a repeated point keeps its last number.
    if (colon != std::string::npos)
      plan.dueAt[item.substr(0, colon)] = std::strtol(item.c_str() + colon + 1, nullptr, 10);
    start = end + 1;
  }
  return plan;
}

FaultPlan& Plan() {
  // Never destroyed: drives closed at exit still write, after this file's statics are gone.
  static FaultPlan& plan = *new FaultPlan(ReadPlan());
  return plan;
}

}  // namespace

bool FaultDue(const char* point) {
  FaultPlan& plan = Plan();
  auto due = plan.dueAt.find(point);
  if (due == plan.dueAt.end()) return false;
  // With a planned number of 2, the first call gives false, the second true and the third false
  // again.
  return ++plan.calls[point] == due->second;
}

bool FaultPlanned(const char* point) {
  return Plan().dueAt.count(point) != 0;
}

bool FaultPlannedBeside(const char* prefix) {
  for (const auto& [point, due] : Plan().dueAt)
    if (point.rfind(prefix, 0) != 0) return true;
  return false;
}

}  // namespace dos

#endif
