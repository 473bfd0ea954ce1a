/*
 * Composes and sends a reply to one discussion on top of the shared write page. initWithFrame()
 * describes the page in a `Kind`, postReply() checks and sends, and postReplyComplete() updates
 * the list, tells the listeners and closes the page. `m_sending` spans the time from the request
 * to its answer.
 */
#include "qp/qp_write_reply_view.h"

#include "qp/qp_data_center.h"
#include "qp/qp_discussion_view.h"
#include "qp/qp_drafts.h"
#include "qp/qp_panel_link.h"
#include "qp/qp_post_reply_delegate.h"
#include "qp/qp_protocol_engine.h"
#include "qp/qp_ui_property.h"
#include "qp/qp_utils.h"
#include "qp/qp_view_category.h"
#include "vk/notification_center.h"

namespace qp {

QPWriteReplyView* QPWriteReplyView::initWithFrame(const vk::Rect& frame, long long dicussionId,
                                                  cocos2d::CCObject* opener)
{
    auto* page = new QPWriteReplyView();
    // Must come before initUI(), which lays out a page that already has its frame and opener.
    page->setUp(frame, opener);
    page->m_dicussionId = dicussionId;

    const QPUIProperty* theme = QPUIProperty::shareUIProperty();
    Kind kind;
    kind.draftType = kDraftTypeReply;
    kind.hs = static_cast<float>(theme->reply_horizontal_spacing());
    kind.vs = static_cast<float>(theme->reply_vertical_spacing());
    kind.limitFont = theme->reply_limitlabel_font().value_or(vk::Font::system(12));
    kind.counterWidth = 80;
    kind.textUnderCounter = false;
    kind.placeholder = QPUtils::loadString("s_input_reply_tip");
    // The counter's width is measured from this text, so it shows the full limit.
    kind.firstCounter = formatText("%d字", {static_cast<long long>(kWriteTextLimit)});
    kind.sheetCancelKey = "s_cancel";
    kind.send = menu_selector(QPWriteReplyView::postReply);
    page->initUI(kind);
    page->autorelease();
    return page;
}

QPWriteReplyView::~QPWriteReplyView()
{
    // Reply drafts are never restored: the images of a page that goes without sending go with it.
    for (const std::string& key : datasource()) QPUtils::deleImageFromDraft(key, kDraftTypeReply);
}

void QPWriteReplyView::postReply(cocos2d::CCObject*)
{
    // Ignores further taps until sendFinished() clears the flag.
    if (m_sending) return;
    Json::Value parameters;
    if (!sendParameters(&parameters)) return;
    // Signed out (or a member without a token): sign in first, send nothing.
    const QPRef<QPCurrentUser>& user = QPDataCenter::shareDataCenter()->currentUser();
    // Checked after the parameters are built, so an empty text is reported before anyone is asked
    // to sign in.
    if (!user || user->token.empty()) {
        hideKeyboard();
        if (LoginDelegate* login = loginDelegate()) login->willLogin(this);
        return;
    }
    parameters["qna_id"] = std::to_string(m_dicussionId);
    m_sending = true;
    showLoading(this);
    QPProtocolEngine::shareQPProtocolEngine()->reqCreateReply(parameters, this, &QPWriteReplyView::postReplyComplete);
    hideKeyboard();
}

// Raises the count in the stored list now in use, search results or the game's own, for example
// from 4 to 5. It stops at the first match, and a discussion that is not in that list changes
// nothing.
void QPWriteReplyView::raiseReplyCount()
{
    QPDataCenter* store = QPDataCenter::shareDataCenter();
    const QPList<QPDiscussion>& list =
        QPDiscussionView::isSearchDiscussion() ? store->gameSearchDiscussions() : store->gameDiscussions();
    for (const QPRef<QPDiscussion>& discussion : list) {
        if (discussion && discussion->questionId == m_dicussionId) {
            discussion->setReplyTotalCount(discussion->replyTotalCount + 1);
            return;
        }
    }
}

void QPWriteReplyView::postReplyComplete(int code, const std::string& errorMsg)
{
    sendFinished(code, errorMsg, true, [this] {
        raiseReplyCount();
        vk::UserInfo info;
        info["qType"] = static_cast<long long>(m_qType);
        info["qIndex"] = static_cast<long long>(m_qIndex);
        info["qid"] = m_dicussionId;
        vk::NotificationCenter::shared().post(kCreatReplySuccessNotification, nullptr, info);
        clickBack();  // forgets the page's callbacks and pops it
        showDelayTip(this, QPUtils::loadString("s_reply_success"));
        // Only a successful post reaches this; after a failure the draft stays for another try.
        QPUtils::delDraft(kDraftTypeReply);
        forgetImages();
        // An opener of another type, or none, is simply not told.
        if (auto* delegate = dynamic_cast<PostReplyDelegate*>(opener())) delegate->postReplySuccess();
    });
}

}  // namespace qp
