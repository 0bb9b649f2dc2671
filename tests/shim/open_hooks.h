#pragma once
// The open calls that both preloaded shims hook. Each shim defines `openThroughShim`; the hooks
// in open_hooks.cpp hand it every openat and openat64 of the program, with the mode read.

#include <sys/types.h>

// Hidden: several shims may be preloaded at once, and each must reach its own.
#define TARVIK_SHIM_OWN __attribute__((visibility("hidden")))

/// Opens as the real `name` (openat or openat64) would, or does what the shim wants instead.
TARVIK_SHIM_OWN int openThroughShim(const char* name, int folder, const char* path, int flags,
                                    mode_t mode);

/// The real `name` (openat or openat64), called with the same arguments.
TARVIK_SHIM_OWN int openReally(const char* name, int folder, const char* path, int flags,
                               mode_t mode);
