// Events that arrive from outside the program's one flow: the quit key (set by
// the keyboard thread while armed) and the frame ticker (set every 16 ms).
// The flow reads them at step boundaries with one relaxed atomic load; what
// the program makes of a quit request is told in one place, in its runtime
// (src/runtime/quit_request.h).
#pragma once

#include <atomic>

namespace console {

enum EventBits : unsigned {
  kQuitRequested = 1u << 0,
  kFrameDue = 1u << 1,
};

inline std::atomic<unsigned> g_events{0};

inline unsigned PendingEvents() { return g_events.load(std::memory_order_relaxed); }
inline void PostEvent(unsigned bits) { g_events.fetch_or(bits, std::memory_order_relaxed); }
inline void ClearEvent(unsigned bits) { g_events.fetch_and(~bits, std::memory_order_relaxed); }

}  // namespace console
