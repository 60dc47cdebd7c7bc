#include "audio/program_thread_priority.h"

#include <SDL.h>

namespace vorpax {

void raiseProgramThreadPriority() {
  // SDL tries setpriority, then RealtimeKit over D-Bus; a refusal is no fault.
  SDL_SetThreadPriority(SDL_THREAD_PRIORITY_HIGH);
  SDL_ClearError();
}

}  // namespace vorpax
