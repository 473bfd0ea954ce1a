// Outside input of the social-network side: server replies through the SNS records (every
// initialiser and the client's reply parsing), callback addresses through the callback parser
// (user defaults in memory), and pages through the web view's HTML reader. The first byte
// picks which.
#include <cstddef>
#include <cstdint>
#include <string>

#include <json/value.h>

#include "cocos2d.h"
#include "nubo4/nubo4_sdk_utils.h"
#include "nubo4/nubo4_sns_helper.h"
#include "nubo4/nubo4_sns_records.h"
#include "platform/call_recorder.h"
#include "platform/platform.h"
#include "platform/user_defaults.h"
#include "vk/web_view.h"

namespace {

// Picks one of three readers by the first byte modulo 3, gives it the remaining bytes and traps
// when a result is inconsistent. Outcome is the login delegate of the callback case: both
// callbacks raise one count, so the target sees how often it was told, not which way. User
// defaults are installed once and serve every input of the process.
class Outcome : public nubo4::Nubo4SnsAuthDelegate {
public:
    void onNubo4SnsAuthSuccess(int) override { ++calls; }
    void onNubo4SnsAuthFailed(int) override { ++calls; }
    int calls = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool ready = [] {
        cocos2d::CCLogSetSink([](const std::string&) {});
        platform::installService<platform::IUserDefaults>(std::make_unique<platform::DesktopUserDefaults>());
        return true;
    }();
    (void)ready;
    if (size < 1) {
        return 0;
    }
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    switch (data[0] % 3) {
    case 0: {
        Json::Value reply;
        if (!nubo4::parseJson(text, &reply)) {
            return 0;
        }
        nubo4::Nubo4SNSAccessToken::initWithSNS(reply);
        nubo4::Nubo4SNSInfo::initWithParse(reply);
        nubo4::Nubo4SnsUser::initWithDictionary(reply);
        nubo4::Nubo4SnsStatus::initWithDictionary(reply);
        nubo4::Nubo4SnsFriendship::initWithDictionary(reply);
        const auto users = nubo4::Nubo4SnsUsersPagination::initWithDictionary(reply);
        // hasUsers is tested first because operator[] on this non-const value would add a null
        // "users" where there is none, and cannot take a reply that is an array.
        if (users.hasUsers && users.users.size() != reply["users"].size()) {
            __builtin_trap();
        }
        nubo4::Nubo4SnsStatusesPagination::initWithDictionary(reply);
        nubo4::Nubo4SnsHelper::setSNSInofs(reply);
        nubo4::Nubo4SnsHelper* client = nubo4::Nubo4SnsHelper::helper();
        for (int id : {100, 1001, 10201, 10301, 10309, 10401}) {
            // parseResponse has to give an object for each of these ids, whatever the reply, as
            // the result is used at once.
            cocos2d::CCObject* parsed = client->parseResponse(id, reply);
            parsed->retain();
            parsed->release();
        }
        // Empties the autorelease pool, since no main loop runs here to do it between inputs.
        cocos2d::CCPoolManager::getInstance()->finalize();
        break;
    }
    case 1: {
        Outcome outcome;
        const bool callback = nubo4::Nubo4SnsHelper::parseAuthResultFromUrl(text, &outcome, 1);
        // True goes with exactly one call, false with none. The second half is needed for false
        // with two calls: there both sides of the first comparison are false.
        if (callback != (outcome.calls == 1) || (!callback && outcome.calls != 0)) {
            __builtin_trap();
        }
        // Masking must not bring in a token parameter that the address did not have.
        if (nubo4::Nubo4SnsHelper::maskedUrl(text).find("access_token=") != std::string::npos &&
            text.find("access_token=") == std::string::npos) {
            __builtin_trap();
        }
        nubo4::Nubo4SnsHelper::purge();
        break;
    }
    default: {
        const vk::WebView::Page page = vk::WebView::parseHtml(text, "http://127.0.0.1/page");
        for (const auto& block : page.blocks) {
            // The cast turns a negative index into a huge one, so the same comparison also catches
            // -1.
            if ((block.kind == vk::WebView::Block::LinkRef && static_cast<size_t>(block.index) >= page.links.size()) ||
                ((block.kind == vk::WebView::Block::Field || block.kind == vk::WebView::Block::Submit) &&
                 static_cast<size_t>(block.index) >= page.forms.size())) {
                __builtin_trap();
            }
        }
        break;
    }
    }
    // The platform's record of service calls would grow with every input.
    platform::CallRecorder::shared().clear();
    return 0;
}
