// Shared by the Linux backends only.
#pragma once

namespace posix {
// Threads started through plat::ThreadStart are workers; the headless clock
// lets only the other threads move time.
void MarkWorkerThread();
bool IsWorkerThread();
}  // namespace posix
