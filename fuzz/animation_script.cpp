// Animation scripts as a bundle may hold them: the input is the text of "animations/x.animation".
// A malformed script must be refused with a reason (never an assertion); an accepted one is
// walked, and every jump it keeps leads to a sequence of the script.
#include <cstddef>
#include <cstdint>
#include <string>

#include "zkutil/engine/animationscript.h"
#include "zkutil/engine/animationscript_items.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::string error;
    zkutil::AnimationScript* script = zkutil::AnimationScript::createFromText("fuzz", text, &error);
    if (!script) {
        if (error.empty()) {
            __builtin_trap();  // refused without a reason
        }
        return 0;
    }
    if (!script->getDefaultSequence()) {
        __builtin_trap();
    }
    for (auto const& kv : script->getSequences()) {
        for (auto const& item : kv.second->getItems()) {
            if (auto const* next = dynamic_cast<zkutil::AnimationScript_Next const*>(item.get())) {
                for (auto const& n : next->getNextItems()) {
                    if (!script->findSequence(n.name)) {
                        __builtin_trap();  // a jump the running script would not find
                    }
                }
            }
        }
    }
    script->release();
    return 0;
}
