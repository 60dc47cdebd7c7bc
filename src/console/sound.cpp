#include "console/sound.h"

namespace vorpax {

// Placeholder so that the console links; the engine is built in its own change.
void runEngineTo(ToneEngine& engine, std::uint64_t step, Speaker&) {
  if (step > engine.step) engine.step = step;
}

}  // namespace vorpax
