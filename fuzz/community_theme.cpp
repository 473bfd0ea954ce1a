// The community theme's files: any bytes as each of the three property lists, read through the
// theme's getters, give numbers, fonts of a size from 1 to 200, or nothing.
//
// A getter reads its file again at every call, so asking all of them would parse the input a
// few hundred times. Each file is read once here; every entry goes through the forms the
// getters use (parseFontEntry, genQPFontWithSize, integerValue, colorFromValue), and the
// getters themselves are asked for the first key the file has and the first it lacks, which
// must give what the forms give.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "CCAutoreleasePool.h"
#include "CCFileUtils.h"
#include "cocos2d.h"
#include "memory_folder.h"
#include "platform/call_recorder.h"
#include "qp/qp_ui_property.h"

namespace {

// The entry of a key in a file read once; null when the file is no dictionary or lacks it.
cocos2d::CCObject* entryOf(cocos2d::CCDictionary* file, const std::string& key)
{
    return file ? file->objectForKey(key) : nullptr;
}

std::optional<vk::Font> fontOf(const qp::QPUIProperty& theme, cocos2d::CCObject* value)
{
    const auto* text = dynamic_cast<const cocos2d::CCString*>(value);
    if (!text) return std::nullopt;
    const std::optional<qp::QPUIProperty::FontEntry> entry = qp::QPUIProperty::parseFontEntry(text->m_sString);
    if (!entry) return std::nullopt;
    return theme.genQPFontWithSize(entry->size, entry->bold);
}

bool sameFont(const std::optional<vk::Font>& a, const std::optional<vk::Font>& b)
{
    return a.has_value() == b.has_value() &&
           (!a || (a->family == b->family && a->name == b->name && a->size == b->size));
}

bool sameColour(const vk::Color& a, const vk::Color& b)
{
    return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Removed at exit, so the temporary folder ends empty.
    static fuzzsupport::ScratchFolder folder("community_theme");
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

    cocos2d::CCDictionary* fonts =
        cocos2d::CCFileUtils::dictionaryWithContentsOfFile(qp::QPUIProperty::configPath("fontsize").c_str());
    bool askedPresent = false, askedMissing = false;
    for (const std::string& key : qp::QPUIProperty::fontKeys()) {
        cocos2d::CCObject* value = entryOf(fonts, key);
        const std::optional<vk::Font> font = fontOf(*theme, value);
        if (font && !(font->size >= 1 && font->size <= 200)) __builtin_trap();
        bool& asked = value ? askedPresent : askedMissing;
        if (!asked) {
            asked = true;
            if (!sameFont(theme->getFontWithConfig(key), font)) __builtin_trap();
        }
    }
    cocos2d::CCDictionary* colours =
        cocos2d::CCFileUtils::dictionaryWithContentsOfFile(qp::QPUIProperty::configPath("color").c_str());
    askedPresent = askedMissing = false;
    for (const std::string& key : qp::QPUIProperty::colorKeys()) {
        cocos2d::CCObject* value = entryOf(colours, key);
        const vk::Color colour = qp::QPUIProperty::colorFromValue(qp::QPUIProperty::integerValue(value).value_or(0));
        if (!(colour.r >= 0 && colour.r <= 1 && colour.a == 1)) __builtin_trap();
        bool& asked = value ? askedPresent : askedMissing;
        if (!asked) {
            asked = true;
            if (!sameColour(theme->getColorWithConfig(key), colour)) __builtin_trap();
        }
    }
    // The bytes as one entry of each form.
    const std::optional<qp::QPUIProperty::FontEntry> entry = qp::QPUIProperty::parseFontEntry(bytes);
    if (entry && (entry->size < 1 || entry->size > 200)) __builtin_trap();
    cocos2d::CCString text(bytes);
    (void)qp::QPUIProperty::integerValue(&text);
    qp::QPUIProperty::destoryShareUIProperty();
    // The platform's record of service calls would grow with every input.
    platform::CallRecorder::shared().clear();
    return 0;
}
