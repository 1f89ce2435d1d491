#include "StepCalls.h"

#include <cstdint>

#include "port/run_stop.h"

StepOutcome CallStep(int most, const std::function<int(int call)>& call, const std::function<bool()>& mayCallAgain) {
  const std::uint32_t cutsBefore = port::RunCuts();
  StepOutcome outcome;
  while (outcome.calls < most) {
    outcome.result = call(++outcome.calls);
    outcome.cut = outcome.result != 0 && port::RunCuts() != cutsBefore;
    // Another call would only be cut again.
    if (outcome.result == 0 || outcome.cut || (mayCallAgain && !mayCallAgain())) break;
  }
  return outcome;
}
