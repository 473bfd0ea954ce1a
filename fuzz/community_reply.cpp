// Reply bodies of the community server to the dispatcher's reply object: any bytes give an
// object with a code and a message, never a crash.
#include <cstddef>
#include <cstdint>
#include <string>

#include "cocos2d.h"
#include "qp/qp_engine.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool quiet = [] {
        cocos2d::CCLogSetSink([](const std::string&) {});
        return true;
    }();
    (void)quiet;
    const std::string body(reinterpret_cast<const char*>(data), size);
    const Json::Value reply = qp::QPEngine::replyOfBody(body);
    if (!reply.isObject()) {
        __builtin_trap();
    }
    const int code = qp::QPEngine::errorCodeOf(reply);
    const std::string message = qp::QPEngine::errorMessageOf(reply);
    if (!reply.isMember("error_code") && code != 0) {
        __builtin_trap();
    }
    (void)message;
    return 0;
}
