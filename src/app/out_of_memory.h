#pragma once

namespace tarvik {

/// From now on, memory that cannot be had, by this program or by the crypto library, ends the run
/// at once: a hidden temporary file and the copy of the command line go, "Error: out of memory"
/// is printed, and the exit status is that of a failure. No exception unwinds through a half-done
/// step (throwing one can itself need memory) and no signal ends the run. Called once, before the
/// first allocation.
void handleOutOfMemory();

}  // namespace tarvik
