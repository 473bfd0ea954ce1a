// Pasteboard slot 0 of the diagnostic log: arbitrary file bytes read back as the slot's
// dictionary and as the log's switch (expiry and upload URL). A slot that is no JSON object
// must read as empty; the switch must never abort.
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <memory>
#include <string>

#include "CCCommon.h"
#include "CCFileUtils.h"
#include "memory_folder.h"
#include "nubo4/nubo4_log_center.h"
#include "nubo4/nubo4_sdk_utils.h"
#include "platform/platform.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static fuzzsupport::ScratchFolder* folder = [] {
        cocos2d::CCLogSetSink([](const std::string&) {});
        static fuzzsupport::ScratchFolder scratch("nubo4-slot");
        cocos2d::CCFileUtils::setWriteablePath(scratch.path() + "/");
        auto wall = std::make_unique<platform::DesktopWallClock>();
        wall->setTimeSource([] { return 0.0; });
        wall->setNow(1709631000.0);
        platform::installService<platform::IWallClock>(std::move(wall));
        return &scratch;
    }();
    (void)folder;
    const std::string path = nubo4::Nubo4SDKUtils::pasteboardPath(0);
    cocos2d::CCFileUtils::createDirectories(path.substr(0, path.rfind('/')));
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    const Json::Value slot = nubo4::Nubo4SDKUtils::loadDictFromPastBoard(0);
    if (!slot.isObject()) __builtin_trap();
    nubo4::Nubo4LogCenter::isLogEnabled();
    nubo4::Nubo4LogCenter::defaultInstance()->logConfig();
    // No handler stays behind for the next input.
    nubo4::Nubo4LogCenter::purge();
    return 0;
}
