// How a pass works through its list of units: one after another on the pass's own
// thread, or several at once, each on a worker of its own.
#pragma once

#include "request/thread_context.h"

#include <functional>

// Runs `one(i)` for every i in 0..count-1 and returns whether the operator aborted the
// pass (job bit 0x10, which is then cleared).
//
// With one worker the pass's thread takes the units in order and looks at the abort bit
// after each: the pass ends after the unit in hand.
//
// With several (never more than there are units) each worker takes the next unit as soon
// as it is free, so a unit never has two sessions at once. The pass's thread watches the
// abort bit: once it is set, no unit is handed out any more and the sessions still
// opening give up (protocol/session_cancel.h), while a session that has logged in
// finishes its exchange. Every worker has returned when this returns. Worker k (1..N)
// draws its packets' nonces from stream k.
bool RunUnits(ThreadContext& context, int count, int workers, const std::function<void(int)>& one);
