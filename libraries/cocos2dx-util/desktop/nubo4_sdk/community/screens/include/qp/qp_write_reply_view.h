#pragma once
// The page on which a signed-in player replies to one discussion: at most 1000 UTF-16 units of
// text and up to 5 images, built like the discussion writer. It keeps no draft: the images live
// in the reply draft folder (type 1) only while the page does, and every page starts empty.
// Registered as the page "write_reply" (its model: the thread, a PostReplyDelegate held weakly;
// index and type: where the thread was opened from). GL-free.
#include <string>

#include "qp/qp_write_page.h"

namespace qp {

constexpr int kDraftTypeReply = 1;

class QPWriteReplyView : public QPWritePage {
public:
    // Autoreleased. The opener (a PostReplyDelegate) is held weakly.
    static QPWriteReplyView* initWithFrame(const vk::Rect& frame, long long dicussionId,
                                           cocos2d::CCObject* opener = nullptr);
    ~QPWriteReplyView() override;
    const char* className() const override { return "QPWriteReplyView"; }

    void postReply(cocos2d::CCObject* sender = nullptr);
    void postReplyComplete(int code, const std::string& errorMsg);

    long long dicussionId() const { return m_dicussionId; }
    int qType() const { return m_qType; }
    void setQType(int type) { m_qType = type; }
    int qIndex() const { return m_qIndex; }
    void setQIndex(int index) { m_qIndex = index; }

private:
    QPWriteReplyView() = default;
    // The first discussion of the list the discussion list shows with this id gets one reply more.
    void raiseReplyCount();

    int m_qIndex = -1;
    int m_qType = 0;
    long long m_dicussionId = 0;
};

}  // namespace qp
