// Threads with identifiers of their own, known before the thread runs, so a starter can
// record a thread's identifier before the thread could clear it.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <thread>

namespace platform {

// The calling thread's identifier (never 0; assigned on first use for threads not
// started through StartThread).
uint32_t CurrentThreadId();

// Starts `body` on a new thread. The new thread's identifier is stored in `*idSlot`
// (when given) before the thread starts, so a thread that clears its slot as it ends can
// never have its identifier written back afterwards. Returns a thread that is not
// joinable, with the slot reset to 0, when it could not be started.
std::thread StartThread(std::function<void()> body, std::atomic<uint32_t>* idSlot);

// Starts `body` on a thread that nobody joins: it releases what it holds when `body`
// returns. The identifier is stored as by StartThread. Returns false, with the slot reset
// to 0 and `body` never run, when the thread could not be started.
//
// Not std::thread + detach(): on Windows that goes through winpthreads, whose detach of a
// thread that is just ending can hand the same thread record to two threads, so a later
// thread starts without its arguments; this one is a native thread there.
bool StartDetachedThread(std::function<void()> body, std::atomic<uint32_t>* idSlot);

} // namespace platform
