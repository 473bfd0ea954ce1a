#pragma once
// Forced into every file of a build with KELMORA_PREFETCH_LOADS: each software prefetch
// becomes a plain load of its first byte, so that a cache simulation (which skips prefetches)
// counts the misses a prefetch takes where it is issued, and only those it leaves at the
// use. Such a build is for simulations only: a prefetch may name freed memory.
#define __builtin_prefetch(address, ...) ((void)*(volatile char const*)(void const*)(address))
