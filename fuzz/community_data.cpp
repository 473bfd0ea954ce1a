// Any JSON through the community's models and every parser of its store, and as the stored
// member and the cached first pages read at the next start: models or nothing, never a crash.
#include <cstddef>
#include <cstdint>
#include <string>

#include "CCFileUtils.h"
#include "cocos2d.h"
#include "memory_folder.h"
#include "nubo4/nubo4_sdk_utils.h"
#include "platform/call_recorder.h"
#include "platform/platform.h"
#include "qp/qp_data_center.h"
#include "qp/qp_models.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Removed at exit, so the temporary folder ends empty.
    static fuzzsupport::ScratchFolder folder("community_data");
    static bool ready = [] {
        cocos2d::CCLogSetSink([](const std::string&) {});
        cocos2d::CCFileUtils::setWriteablePath(folder.path() + "/");
        platform::installService<platform::IUserDefaults>(std::make_unique<platform::DesktopUserDefaults>());
        return true;
    }();
    (void)ready;
    Json::Value value;
    if (!nubo4::parseJson(std::string(reinterpret_cast<const char*>(data), size), &value)) {
        return 0;
    }
    qp::QPUser::parseDict(value);
    qp::QPCurrentUser::parseDict(value);
    qp::QPDiscussion::parseDict(value);
    qp::QPReply::parseDict(value);
    qp::QPGame::parseDict(value);
    qp::QPGameImage::parseDict(value);
    if (auto user = qp::QPCurrentUser::initWithCoder(value)) {
        user->updateProfileWithDict(value);
        if (!qp::QPCurrentUser::initWithCoder(user->encodeWithCoder())) {
            __builtin_trap();
        }
    }

    qp::QPDataCenter* store = qp::QPDataCenter::shareDataCenter();
    store->setDiscussionCurrentIndexPage(1);
    store->setImageIndexPage(1);
    store->setPlayerIndexPage(1);
    const bool signedIn = store->parseLogin(value);
    if (signedIn != (value.isObject() && value["token"].isString() && !value["token"].asString().empty())) {
        __builtin_trap();
    }
    store->parseRegister(value);
    store->parseSnsLog(value);
    store->parseUpdateProfile(value);
    store->parseDisscussionList(value);
    store->parsePicList(value);
    store->parsePlayerList(value);
    store->parseSearchDisscussionList(value);
    store->parseLivenessDisscussionList(value);
    store->parseLivenessPicList(value);
    store->parseLivenessPlayerList(value);
    qp::QPList<qp::QPReply> replies;
    store->parseReplyList(value, &replies);
    qp::QPList<qp::QPGame> games;
    store->parseJoinedGameList(value, &games);

    // The stored member and the caches as the next start reads them.
    platform::userDefaults().setJson(qp::QPDataCenter::kCurrentUserKey, nubo4::writeJson(value));
    qp::QPDataCenter::destoryDataCenter();
    store = qp::QPDataCenter::shareDataCenter();
    if (store->discussionCurrentIndexPage() != 1 || store->imageIndexPage() != 1 || store->playerIndexPage() != 1) {
        __builtin_trap();
    }
    store->clearCurrentUser();
    // Nothing stays in memory between inputs.
    qp::QPDataCenter::destoryDataCenter();
    // The platform's record of service calls would grow with every input.
    platform::CallRecorder::shared().clear();
    return 0;
}
