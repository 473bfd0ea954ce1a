// Arbitrary bytes to the host's input-script parser.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "CCHost.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string source(reinterpret_cast<const char*>(data), size);
    cocos2d::CCInputScript script;
    std::string error;
    if (!script.parse(source, &error)) {
        // A failed parse names its line and leaves no commands behind.
        if (error.compare(0, 5, "line ") != 0 || !script.commands().empty()) std::abort();
        return 0;
    }
    int frame = 0;
    for (const cocos2d::CCScriptCommand& c : script.commands()) {
        // Frames never go back; every command knows its line.
        if (c.frame < frame || c.line < 1) std::abort();
        frame = c.frame;
    }
    if (script.lastFrame() != frame) std::abort();
    script.hasQuit();
    return 0;
}
