// Files of the community's object cache and drafts, read back as each kind: any bytes read as
// what they are or as nothing.
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>

#include "CCFileUtils.h"
#include "cocos2d.h"
#include "memory_folder.h"
#include "qp/qp_drafts.h"
#include "qp/qp_utils.h"

// Stores the input as one cache entry of the data kind and loads it back as each of four kinds,
// trapping when a load succeeds with the wrong shape or altered bytes. The same bytes then become
// a draft's image and its text file, and the draft must load as an object or null.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Removed at exit, so the temporary folder ends empty.
    static fuzzsupport::ScratchFolder folder("community_cache");
    // Runs once, on the first input, so the writable path points into the scratch folder before
    // anything is saved.
    static bool ready = [] {
        cocos2d::CCLogSetSink([](const std::string&) {});
        cocos2d::CCFileUtils::setWriteablePath(folder.path() + "/");
        return true;
    }();
    (void)ready;
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    // The two-pointer constructor keeps zero bytes inside the input; a plain C string would end at
    // the first.
    qp::QPUtils::saveObject("entry", Json::Value(bytes.data(), bytes.data() + bytes.size()),
                            qp::QPUtils::kCacheJsonFolder, qp::QPObjectType_Data);
    for (qp::QPObjectType type :
         {qp::QPObjectType_Dictionary, qp::QPObjectType_Array, qp::QPObjectType_Data, qp::QPObjectType_String}) {
        Json::Value value;
        if (qp::QPUtils::loadObject("entry", type, qp::QPUtils::kCacheJsonFolder, &value)) {
            // A failed load is fine for every kind; only a successful one is checked.
            if ((type == qp::QPObjectType_Dictionary && !value.isObject()) ||
                (type == qp::QPObjectType_Array && !value.isArray()) ||
                ((type == qp::QPObjectType_Data || type == qp::QPObjectType_String) && value.asString() != bytes)) {
                __builtin_trap();
            }
        }
    }
    qp::QPUtils::saveImageToDraft(bytes, "draft", 0);
    // Written directly, so the loader meets bytes that no saver shaped. The temporary stream
    // closes at the end of the statement, before the draft is loaded.
    std::ofstream(qp::QPUtils::cacheFolderPath(qp::QPUtils::draftFolder(0)) + "/disscussion", std::ios::binary)
        << bytes;
    const Json::Value draft = qp::QPUtils::loadDraftWithType(0);
    if (!draft.isNull() && !draft.isObject()) {
        __builtin_trap();
    }
    return 0;
}
