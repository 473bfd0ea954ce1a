#pragma once
// Default libFuzzer flags of a target, put before the caller's own arguments so that a flag the
// caller gives again overrides them (libFuzzer keeps the last value of a flag).
//
// The targets that load a whole town touch tens of thousands of coverage features per input;
// the entropic schedule's per-feature bookkeeping then costs about twice the input's own run.
// Those targets turn it off by default (the coverage counted per input stays the same; only
// the choice of the next input to mutate changes). Pass -entropic=1 to get it back.
#include <vector>

namespace fuzzdefaults {

// Puts `flags` (static strings) after the program name in libFuzzer's argument list. The new
// list lives until the process ends.
inline void prependFlags(int* argc, char*** argv, std::vector<const char*> const& flags)
{
    static std::vector<char*> args;
    args.clear();
    args.push_back((*argv)[0]);
    for (const char* f : flags) {
        args.push_back(const_cast<char*>(f));
    }
    for (int i = 1; i < *argc; ++i) {
        args.push_back((*argv)[i]);
    }
    args.push_back(nullptr);
    *argc = static_cast<int>(args.size() - 1);
    *argv = args.data();
}

}  // namespace fuzzdefaults
