// The developer portal's reply to a feature report: arbitrary bytes as the reply body. Only
// an object with a true "success" and an integer "feature_id" records a feature, which is
// then stored stamped and read back the same.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "CCCommon.h"
#include "CCFileUtils.h"
#include "memory_folder.h"
#include "nubo4/nubo4_sdk_features.h"
#include "nubo4/nubo4_sdk_utils.h"
#include "platform/call_recorder.h"
#include "platform/platform.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static fuzzsupport::ScratchFolder* folder = [] {
        cocos2d::CCLogSetSink([](const std::string&) {});
        static fuzzsupport::ScratchFolder scratch("nubo4-reply");
        cocos2d::CCFileUtils::setWriteablePath(scratch.path() + "/");
        platform::installService<platform::IUserDefaults>(
            std::make_unique<platform::DesktopUserDefaults>(scratch.path() + "/user_defaults.json"));
        return &scratch;
    }();
    (void)folder;
    using nubo4::Nubo4SDKFeatureNotifier;
    const std::string body(reinterpret_cast<const char*>(data), size);
    const bool recorded = Nubo4SDKFeatureNotifier::handleReply(body);
    const std::vector<int> notified = Nubo4SDKFeatureNotifier::notifiedFeatures();
    if (recorded != (notified.size() == 1)) __builtin_trap();
    // What was stored reads back as the same list (a new process's view).
    Nubo4SDKFeatureNotifier::purge();
    if (Nubo4SDKFeatureNotifier::notifiedFeatures() != notified) __builtin_trap();
    nubo4::Nubo4SDKUtils::clearDataInPersistence(Nubo4SDKFeatureNotifier::kPersistenceKey);
    Nubo4SDKFeatureNotifier::purge();
    // The platform's record of service calls would grow with every input.
    platform::CallRecorder::shared().clear();
    return 0;
}
