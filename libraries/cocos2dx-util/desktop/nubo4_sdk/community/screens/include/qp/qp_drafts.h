#pragma once
// The composers' drafts (part of `QPUtils`, qp/qp_utils.h): a draft and its images per type in
// a folder of "Library/Caches/". GL-free.
#include <string>

#include <json/value.h>

#include "qp/qp_utils.h"

namespace vk {
class Image;
}

namespace qp {

namespace QPUtils {

// ---- Drafts (types 0 discussion, 1 reply, 2 screenshot; others are ignored) ----
std::string draftFolder(int type);  // "" for another type
void saveDraftWithType(int type, const Json::Value& draft);
// Null when there is none (or it does not read as an object).
Json::Value loadDraftWithType(int type);
void delDraftWithType(int type);
// Removes the type's whole folder, images included.
void delDraft(int type);
void saveDraft(const std::string& fileName, const std::string& folder, const Json::Value& draft);
Json::Value loadDraft(const std::string& fileName, const std::string& folder);
// An empty file name removes the folder.
void delDraft(const std::string& fileName, const std::string& folder);
void saveImageToDraft(const std::string& bytes, const std::string& key, int type);
vk::Image* loadImageFromDraft(const std::string& key, int type);
// The full path when the file exists, else "".
std::string imageDraftPath(const std::string& key, int type);
void deleImageFromDraft(const std::string& key, int type);

}  // namespace QPUtils

}  // namespace qp
