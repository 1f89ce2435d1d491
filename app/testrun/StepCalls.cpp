#include "StepCalls.h"

#include <cstdint>

#include "port/run_stop.h"

StepOutcome CallStep(int most, const std::function<int(int call)>& call, const std::function<bool()>& mayCallAgain) {
  const std::uint32_t cutsBefore = port::RunCuts();
  StepOutcome outcome;
  while (outcome.calls < most) {
    // Every call before this one failed on its own: the last of them is the module's failure, which a stop that
    // cuts this call does not take away.
    const bool failedOnItsOwn = outcome.result != 0;
    const int result = call(++outcome.calls);
    outcome.stopped = result != 0 && port::RunCuts() != cutsBefore;
    outcome.cut = outcome.stopped && !failedOnItsOwn;
    if (!outcome.stopped || outcome.cut) outcome.result = result;
    // Another call would only be cut again.
    if (result == 0 || outcome.stopped || (mayCallAgain && !mayCallAgain())) break;
  }
  return outcome;
}
