#pragma once
// The events the page writes into the memory it shares with the worker, read
// back: web_protocol.h has the words of that memory and of a slot.

#include <cstdint>

#include "web/web_page.h"
#include "web/web_protocol.h"

namespace vorpax {

// One slot's words as a page event.
PageEvent pageEventOfSlot(const std::int32_t* slot);

}  // namespace vorpax
