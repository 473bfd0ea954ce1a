#pragma once
// The page on which a signed-in player writes a new discussion: at most 1000 UTF-16 units of
// text and up to 5 images from a game screenshot or the album. Text and images are kept as the
// discussion draft (type 0: "content", "filepaths" and the image files) until the discussion
// was created. Registered as the page "write_discussion" (its model: the list that opened it,
// told postDiscussionSuccess). GL-free.
#include <string>
#include <vector>

#include <json/json.h>

#include "qp/qp_engine.h"
#include "qp/qp_write_page.h"

namespace qp {

constexpr size_t kDiscussionTextLimit = kWriteTextLimit;
constexpr size_t kDiscussionImageLimit = kWriteImageLimit;
constexpr int kDraftTypeDiscussion = 0;

// The text and image keys of a discussion draft; entries of the wrong kind are left out.
struct DiscussionDraft {
    std::string content;
    std::vector<std::string> filepaths;
};
DiscussionDraft readDiscussionDraft(const Json::Value& draft);

class QPWriteDiscussionView : public QPWritePage, public QPRequestObserver {
public:
    // Autoreleased. The opener (a PostDiscussionDelegate) is held weakly.
    static QPWriteDiscussionView* initWithFrame(const vk::Rect& frame, cocos2d::CCObject* opener = nullptr);
    const char* className() const override { return "QPWriteDiscussionView"; }

    void postDiscussion(cocos2d::CCObject* sender = nullptr);

    // Requests.
    void preRequest(const std::string& key) override;
    void postDiscussionComplete(int code, const std::string& errorMsg);

    const Json::Value& draftDict() const { return m_draftDict; }

private:
    QPWriteDiscussionView() = default;
    void textDidChange(const std::string& text) override;
    void imagesListed() override;
    void saveDraft();

    Json::Value m_draftDict{Json::objectValue};
};

}  // namespace qp
