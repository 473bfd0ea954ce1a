// The community theme's files: any bytes as each of the three property lists, read through the
// theme's getters, give numbers, fonts of a size from 1 to 200, or nothing.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "CCAutoreleasePool.h"
#include "CCFileUtils.h"
#include "cocos2d.h"
#include "qp/qp_ui_property.h"
#include "scratch_folder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Removed at exit, so the temporary folder ends empty.
    static testsupport::ScratchFolder folder("community_theme");
    static bool ready = [] {
        cocos2d::CCLogSetSink([](const std::string&) {});
        cocos2d::CCFileUtils::setResourcePath(folder.path() + "/");
        std::filesystem::create_directories(folder.path() + "/nubo4_community.bundle/QPTheme/config/phone");
        return true;
    }();
    (void)ready;
    cocos2d::CCAutoreleaseScope scope;
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    for (const char* role : {"layout", "fontsize", "color"}) {
        std::ofstream(qp::QPUIProperty::configPath(role), std::ios::binary | std::ios::trunc) << bytes;
    }
    qp::QPUIProperty::destoryShareUIProperty();
    const qp::QPUIProperty* theme = qp::QPUIProperty::shareUIProperty();
    for (const std::string& key : qp::QPUIProperty::fontKeys()) {
        const std::optional<vk::Font> font = theme->getFontWithConfig(key);
        if (font && !(font->size >= 1 && font->size <= 200)) __builtin_trap();
    }
    for (const std::string& key : qp::QPUIProperty::colorKeys()) {
        const vk::Color colour = theme->getColorWithConfig(key);
        if (!(colour.r >= 0 && colour.r <= 1 && colour.a == 1)) __builtin_trap();
    }
    // The bytes as one entry of each form.
    const std::optional<qp::QPUIProperty::FontEntry> entry = qp::QPUIProperty::parseFontEntry(bytes);
    if (entry && (entry->size < 1 || entry->size > 200)) __builtin_trap();
    cocos2d::CCString text(bytes);
    (void)qp::QPUIProperty::integerValue(&text);
    qp::QPUIProperty::destoryShareUIProperty();
    return 0;
}
