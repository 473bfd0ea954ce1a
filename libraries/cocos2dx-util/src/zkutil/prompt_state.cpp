/*
 * Stores a small prompt record in the writable folder and does the clock arithmetic for its times.
 * The current version encodes to 13 bytes: the version's float bits, one flag byte, then nextTime
 * and count. Times are unsigned 32-bit seconds that are clamped at both ends and do not wrap.
 */
#include "zkutil/prompt_state.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "CCCommon.h"
#include "CCFileUtils.h"
#include "platform/platform.h"

using namespace cocos2d;

namespace zkutil {

namespace {

// Lowest byte first on any host: 0x01020304 is written as 04 03 02 01.
void putU32(std::string& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
}

uint32_t getU32(const std::string& in, size_t at)
{
    uint32_t v = 0;
    // Without the unsigned char cast, a byte of 0x80 or more could be sign-extended and set all
    // higher bits.
    for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(static_cast<unsigned char>(in[at + i])) << (8 * i);
    return v;
}

}  // namespace

std::string PromptState::encode() const
{
    std::string out;
    uint32_t bits = 0;
    std::memcpy(&bits, &version, 4);
    putU32(out, bits);
    // Another version writes its four bytes only, which decode rejects.
    if (version != kVersion) {
        return out;
    }
    out.push_back(static_cast<char>(flag));
    putU32(out, nextTime);
    putU32(out, count);
    return out;
}

bool PromptState::decode(const std::string& bytes)
{
    if (bytes.size() != kSize) {
        return false;
    }
    const uint32_t bits = getU32(bytes, 0);
    float v = 0.f;
    std::memcpy(&v, &bits, 4);
    if (v != kVersion) {
        return false;
    }
    // Fields are assigned only after both checks, so a rejected record leaves the object as it
    // was.
    version = v;
    flag = static_cast<uint8_t>(bytes[4]) ? 1 : 0;
    nextTime = getU32(bytes, 5);
    count = getU32(bytes, 9);
    return true;
}

bool PromptState::load(const std::string& fileName)
{
    std::string bytes;
    if (!CCFileUtils::getFileContents(CCFileUtils::getWriteablePath() + fileName, bytes)) {
        return false;
    }
    return decode(bytes);
}

bool PromptState::save(const std::string& fileName) const
{
    std::string error;
    if (!CCFileUtils::writeFileAtomically(CCFileUtils::getWriteablePath() + fileName, encode(), 0644, &error)) {
        CCLog("%s could not be written: %s", fileName.c_str(), error.c_str());
        return false;
    }
    return true;
}

uint32_t PromptState::now()
{
    const double t = platform::wallClock().now();
    // Written as a negation so that a NaN gives 0 too.
    if (!(t > 0)) return 0;
    return t >= 4294967295.0 ? 0xffffffffu : static_cast<uint32_t>(t);
}

uint32_t PromptState::later(uint32_t now, int64_t seconds)
{
    // Summed in 64 bits, then clamped: 100 with -200 gives 0, and 4294967000 with 1000 gives
    // 4294967295.
    const int64_t t = static_cast<int64_t>(now) + seconds;
    return static_cast<uint32_t>(std::min<int64_t>(0xffffffffLL, std::max<int64_t>(0, t)));
}

}  // namespace zkutil
