// Shared by the Linux backends only.
#pragma once

namespace posix {
// Threads started through plat::ThreadStart are workers; the headless clock
// lets only the other threads move time.
void MarkWorkerThread();
bool IsWorkerThread();
// Each backend names its own lock files, so that a test or tool on the
// headless machine never looks like a second copy of the game.
// Null keeps the lock inside the process (the headless machine).
const char* InstanceLockPrefix();
}  // namespace posix
