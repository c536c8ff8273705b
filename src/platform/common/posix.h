// Shared by the Linux backends only.
#pragma once

namespace posix {
// Threads started through plat::ThreadStart are workers; the headless clock
// lets only the other threads move time.
void MarkWorkerThread();
bool IsWorkerThread();
// On a worker: ThreadJoin has been called for it, so it is being stopped and
// should not sleep any more.
bool StopRequested();
// Called by ThreadJoin after it marked the thread: the backend wakes the
// workers that sleep (the headless ones wait for the virtual clock, which
// does not move while the main thread waits in the join).
void WakeSleepingWorkers();
// Each backend names its own lock files, so that a test or tool on the
// headless machine never looks like a second copy of the game.
// Null keeps the lock inside the process (the headless machine).
const char* InstanceLockPrefix();
}  // namespace posix
