// Discussion draft files as the writer reads them: any bytes give a draft or none, its text valid
// UTF-8 within the limit once cut, its image keys texts.
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>

#include "CCFileUtils.h"
#include "cocos2d.h"
#include "memory_folder.h"
#include "qp/qp_drafts.h"
#include "qp/qp_utils.h"
#include "qp/qp_write_discussion_view.h"
#include "vk/utf.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Removed at exit, so the temporary folder ends empty.
    static fuzzsupport::ScratchFolder folder("community_draft");
    static bool ready = [] {
        cocos2d::CCLogSetSink([](const std::string&) {});
        cocos2d::CCFileUtils::setWriteablePath(folder.path() + "/");
        qp::QPUtils::saveDraftWithType(0, Json::Value(Json::objectValue));
        return true;
    }();
    (void)ready;
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    std::ofstream(qp::QPUtils::cacheFolderPath(qp::QPUtils::draftFolder(0)) + "/disscussion", std::ios::binary)
        << bytes;
    const Json::Value loaded = qp::QPUtils::loadDraftWithType(0);
    const qp::DiscussionDraft draft = qp::readDiscussionDraft(loaded);
    if (!vk::isValidUtf8(draft.content)) __builtin_trap();
    const std::string cut = qp::cutToUtf16Units(draft.content, qp::kDiscussionTextLimit);
    if (!vk::isValidUtf8(cut) || vk::utf16Length(cut) > qp::kDiscussionTextLimit) __builtin_trap();
    if (!loaded.isObject() && (!draft.content.empty() || !draft.filepaths.empty())) __builtin_trap();
    for (const std::string& key : draft.filepaths) {
        // A key naming no file leaves no path for the upload.
        const std::string path = qp::QPUtils::imageDraftPath(key, 0);
        if (!path.empty() && path.find("/../") != std::string::npos) __builtin_trap();
    }
    return 0;
}
