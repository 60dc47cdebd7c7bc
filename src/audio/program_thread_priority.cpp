#include "audio/program_thread_priority.h"

#include <SDL.h>

namespace vorpax {

void raiseProgramThreadPriority() {
  // SDL tries setpriority, then RealtimeKit over D-Bus; a refusal is no fault.
  SDL_SetThreadPriority(SDL_THREAD_PRIORITY_HIGH);
  // SDL keeps per-thread data (its error message) for a thread that called it;
  // a thread SDL did not start hands it back itself. SDL makes it again when
  // the thread calls it later.
  SDL_TLSCleanup();
}

}  // namespace vorpax
