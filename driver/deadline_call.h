// A call that may never return (a decoder that spins, a device whose open
// waits for a server that never answers), made on a thread of its own so
// that the caller waits for it only so long.
#ifndef DRIVER_DEADLINE_CALL_H_
#define DRIVER_DEADLINE_CALL_H_

namespace ovwdsk {

// Runs `work(job)` on a thread of its own and waits up to `deadlineMs` for
// it. True when it returned in time: `job` is the caller's again, with what
// the work left in it. False past the deadline: the thread is left to
// itself and `job` is its own; should the work ever return, the thread
// calls `abandon(job)`, which releases whatever the work obtained and the
// job itself. When no thread can be had, the work runs on the caller's
// thread, without a deadline.
bool callWithDeadline(void (*work)(void* job), void (*abandon)(void* job),
                      void* job, int deadlineMs);

}  // namespace ovwdsk

#endif  // DRIVER_DEADLINE_CALL_H_
