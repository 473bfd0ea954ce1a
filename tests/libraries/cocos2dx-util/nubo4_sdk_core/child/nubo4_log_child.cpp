// A process whose console the diagnostic log takes: it starts the log center as the shell does
// (the real redirection of standard output and standard error), writes lines, and then either
// goes to the background twice or lets an exception escape its frame loop.
//   nubo4_log_child DATA_FOLDER background|throw
#include <chrono>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <thread>

#include "CCCommon.h"
#include "CCFileUtils.h"
#include "http/http.h"
#include "nubo4/nubo4_log_center.h"
#include "nubo4/nubo4_sdk_utils.h"
#include "platform/platform.h"
#include "vk/application.h"
#include "vk/notification_center.h"

namespace {

void post(const char* name)
{
    vk::NotificationCenter::shared().post(name);
}

void waitForUploads()
{
    for (int i = 0; i < 2500 && nubo4::Nubo4LogCenter::uploadsInFlight() > 0; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

// One frame of a loop that fails on its third frame.
void frame(int number)
{
    cocos2d::CCLog("child: frame %d", number);
    if (number == 3) {
        throw std::runtime_error("child failure");
    }
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: nubo4_log_child DATA_FOLDER background|throw\n");
        return 64;
    }
    const std::string mode = argv[2];
    cocos2d::CCFileUtils::setWriteablePath(std::string(argv[1]) + "/");
    cocos2d::CCFileUtils::setResourcePath(std::string(KELMORA_SOURCE_DIR) + "/Resources/");
    platform::publisherSdk().setAppKey("key-7", "s3cr3t-of-the-app");
    nubo4::Nubo4SDKUtils::setApplicationInfo({"Kelmora", "1.2.3", "com.zk.kelmora7"});

    nubo4::Nubo4LogCenter::init();
    post(vk::kApplicationDidBecomeActiveNotification);
    cocos2d::CCLog("child: logged line");
    std::printf("child: printed line\n");

    if (mode == "throw") {
        for (int number = 1;; ++number) {
            frame(number);  // the exception escapes main
        }
    }
    post(vk::kApplicationDidEnterBackgroundNotification);
    waitForUploads();
    cocos2d::CCLog("child: in the background");
    post(vk::kApplicationDidEnterBackgroundNotification);  // without becoming active
    waitForUploads();

    nubo4::Nubo4LogCenter::purge();
    http::shutdown();
    platform::reset();
    return 0;
}
