// Arbitrary reply text through the social facade's reply handling and the invite dialog's
// result URL.
#include <cstddef>
#include <cstdint>
#include <string>

#include "cocos2d.h"
#include "zkutil/engine/facebook.h"
#include "zkutil/engine/facebook_wrapper.h"

namespace {

class CheckingDelegate : public zkutil::CCFacebookDelegate {
public:
    void onSuccess(int type, int requestId, cocos2d::CCDictionary*) override
    {
        // The pair must be the one handed to deliver() below, so a reply that comes back under
        // another type or request id stops the run.
        if (type != 3 || requestId != 7) __builtin_trap();
    }
    void onFailure(int type, int requestId, int, const std::string& message) override
    {
        if (type != 3 || requestId != 7) __builtin_trap();
        (void)message;
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // A static initialiser runs once per process, so the log sink is set by the first input only.
    static bool quiet = [] {
        cocos2d::CCLogSetSink([](const std::string&) {});
        return true;
    }();
    (void)quiet;
    // Built with an explicit size, so NUL bytes in the input stay in the text.
    const std::string text(reinterpret_cast<const char*>(data), size);
    CheckingDelegate delegate;
    zkutil::FacebookRequestSuccess::deliver(&delegate, 3, 7, text);
    const std::string invite = zkutil::FacebookWrapper::inviteResult("fbconnect://success?" + text);
    // The empty test comes first because front() and back() need at least one character.
    if (invite.empty() || invite.front() != '[' || invite.back() != ']') __builtin_trap();
    cocos2d::CCPoolManager::getInstance()->finalize();
    return 0;
}
