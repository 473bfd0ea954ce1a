// Arbitrary bytes through the SDK's gzip inflater: it fails cleanly or gives at most its cap,
// and what it gives deflates and inflates back to itself.
#include <cstddef>
#include <cstdint>
#include <string>

#include "nubo4/nubo4_sdk_utils.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using nubo4::Nubo4SDKUtils;
    const std::string input(reinterpret_cast<const char*>(data), size);
    std::string inflated;
    if (!Nubo4SDKUtils::gzipInflate(input, &inflated)) {
        return 0;
    }
    if (inflated.size() > Nubo4SDKUtils::kMaxInflatedBytes) __builtin_trap();
    std::string packed;
    std::string again;
    if (!Nubo4SDKUtils::gzipDeflate(inflated, &packed)) __builtin_trap();
    if (!Nubo4SDKUtils::gzipInflate(packed, &again) || again != inflated) __builtin_trap();
    return 0;
}
