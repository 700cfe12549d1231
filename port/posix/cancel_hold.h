// Cancellation of the library's threads is held off while they hold a port
// mutex. LLC_Thread_TermForce cancels a thread at its next cancellation
// point; inside a critical section (the status control's locks, a record
// lock, the trace file lock, a client's critical section) that would leave
// the section held for ever, or, at a file close or unlock in a destructor,
// end the process. A cancellation that arrives meanwhile stays pending and
// acts at the first cancellation point after the last mutex is released.
// Threads not started by ThreadCreate cannot be terminated by the library and
// are left alone. Internal to port/posix.
#ifndef LLC_PORT_POSIX_CANCEL_HOLD_H_
#define LLC_PORT_POSIX_CANCEL_HOLD_H_

namespace llc::port::posix {

// Marks the calling thread as one that ThreadTerminate may cancel (called
// first thing on the threads that ThreadCreate starts). The port mutexes then
// hold its cancellation off while it holds any of them.
void CancelHoldThisThread();

}  // namespace llc::port::posix

#endif  // LLC_PORT_POSIX_CANCEL_HOLD_H_
