#pragma once
// The 13-byte state record of the rate-me prompt and the reminder dialogs:
// version (float, 0.75), flag (byte), next time (uint32 seconds since 1970), count
// (uint32), all little-endian.
#include <cstdint>
#include <string>

namespace zkutil {

struct PromptState {
    static constexpr float kVersion = 0.75f;
    static constexpr size_t kSize = 13;

    float version = 0.f;
    uint8_t flag = 0;
    uint32_t nextTime = 0;
    uint32_t count = 0;

    // The whole record; only the four version bytes when the version is not kVersion.
    std::string encode() const;
    // False (state unchanged) unless the bytes are one whole record of this version.
    bool decode(const std::string& bytes);

    // Reads and writes <writable folder>/fileName; writing goes through a temporary file,
    // so a failed write leaves the previous file. False on failure.
    bool load(const std::string& fileName);
    bool save(const std::string& fileName) const;

    // Seconds since 1970 by the platform's wall clock, held to the unsigned 32-bit range.
    static uint32_t now();
    // now + seconds, held to the unsigned 32-bit range.
    static uint32_t later(uint32_t now, int64_t seconds);
};

}  // namespace zkutil
