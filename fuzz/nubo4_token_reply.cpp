// Replies of the token endpoint through the token reply rules.
#include <cstddef>
#include <cstdint>
#include <string>

#include "cocos2d.h"
#include "nubo4/nubo4_auth_manager.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool quiet = [] {
        cocos2d::CCLogSetSink([](const std::string&) {});
        return true;
    }();
    (void)quiet;
    const std::string body(reinterpret_cast<const char*>(data), size);
    const nubo4::Nubo4AuthManager::TokenReply reply = nubo4::Nubo4AuthManager::parseTokenReply(body);
    // Either a token or an error code, never both, never neither.
    if (reply.hasToken == (reply.errorCode != 0) || (reply.hasToken && reply.token.empty())) {
        __builtin_trap();
    }
    return 0;
}
