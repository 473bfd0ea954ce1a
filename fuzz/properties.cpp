// Arbitrary bytes to the Properties text parser, then a save and a reload of the result.
#include <cstddef>
#include <cstdint>
#include <sstream>

#include "zkutil/properties.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    game::Properties props;
    props.parse(data, static_cast<int>(size));
    for (const auto& entry : props.entries()) {
        props.get(entry.first, 0);
        props.get(entry.first, 0.0f);
        props.get(entry.first, false);
        props.get(entry.first, 0LL);
        props.get(entry.first, std::string());
    }
    std::ostringstream out;
    props.save(out);
    game::Properties back;
    back.loadFromString(out.str());
    return 0;
}
