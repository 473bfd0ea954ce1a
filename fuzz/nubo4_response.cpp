// Server replies of the publisher API through the reply rules: any status, any body.
#include <cstddef>
#include <cstdint>
#include <string>

#include "cocos2d.h"
#include "nubo4/nubo4_http.h"

// Takes one status and body through evaluateSDKResponse and traps when the outcome contradicts
// itself or the status. The outcome's response then goes to the error initialiser, for successes
// and failures alike. An empty input has no status byte and is skipped.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool quiet = [] {
        cocos2d::CCLogSetSink([](const std::string&) {});
        return true;
    }();
    (void)quiet;
    if (size < 1) {
        return 0;
    }
    // The first byte picks the HTTP status.
    static const long kStatuses[] = {200, 500, 404, 302, 0, 201, 100, 503};
    // Byte 10 gives index 2, status 404.
    const long status = kStatuses[data[0] % 8];
    const std::string body(reinterpret_cast<const char*>(data + 1), size - 1);
    const nubo4::Nubo4ReplyOutcome outcome = nubo4::evaluateSDKResponse(status, body);
    if (outcome.success && (status != 200 || !outcome.response.isObject() || outcome.response.isMember("error_code"))) {
        __builtin_trap();
    }
    // A failure on an empty body must still leave an error code or a response to report.
    if (!outcome.success && outcome.errorCode == 0 && outcome.response.isNull() && body.empty()) {
        __builtin_trap();
    }
    const nubo4::Nubo4SDKError error = nubo4::Nubo4SDKError::initWithDictionary(outcome.response);
    (void)error;
    return 0;
}
