#pragma once
// The calls of one step of a list: a site's item, a row of the Init or an End cycle, the single-item test. A
// step calls its item until it passes or its calls are used up. When the stop of the work the calling thread
// serves cut a call short (a power-up's settling delay, a sensor script's pause: port::NoteRunCut), that call's
// failure is the stop's and not the module's: the step calls no more. The step then keeps the failure the module
// gave on its own in an earlier call, with its code; with none, its row reads FAIL with neither code nor text.
#include <functional>

struct StepOutcome {
  int result = 0;        // the last call's result, or the module's own failure kept over a call the stop cut
  int calls = 0;         // the calls made
  bool cut = false;      // failed only because the stop cut a call short: no code of the module's
  bool stopped = false;  // the stop cut the last call short, whether or not the step keeps a failure of its own
};

// Calls call(n) for n = 1 .. most while the result is not 0. A further call is made only while mayCallAgain
// (when given) says so and no call has been cut. most of 0 or less calls nothing.
StepOutcome CallStep(int most, const std::function<int(int call)>& call,
                     const std::function<bool()>& mayCallAgain = {});
