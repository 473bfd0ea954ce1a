/*
 * Runs the page for writing a discussion around one JSON draft, m_draftDict, which is saved
 * whenever the text or the list of pictures changes. Opening the page restores the stored draft if
 * it belongs to the signed-in member and deletes it if it belongs to another. Sending writes the
 * post's key and digest into the draft before the request goes out, so a retry after reopening can
 * use them again. A successful post deletes the draft, counts the post for the current user and
 * tells the opener.
 */
#include "qp/qp_write_discussion_view.h"

#include "qp/qp_data_center.h"
#include "qp/qp_drafts.h"
#include "qp/qp_post_discussion_delegate.h"
#include "qp/qp_protocol_engine.h"
#include "qp/qp_ui_property.h"
#include "qp/qp_utils.h"
#include "qp/qp_view_category.h"
#include "vk/label.h"
#include "vk/utf.h"

namespace qp {

namespace {

const char* const kCreateKey = community_protocol::call(community_protocol::CallId::CreateDiscussion).key;
// The draft's writer, so another member signed in on the same device never finds it.
constexpr const char* kDraftOwnerKey = "user_id";

// Returns 0 when nobody is signed in, so 0 must not be treated as a member's id.
long long currentUserId()
{
    const QPRef<QPCurrentUser>& user = QPDataCenter::shareDataCenter()->currentUser();
    return user ? user->userId : 0;
}

// A draft written before drafts named their writer is the signed-in member's.
bool draftIsOwn(const Json::Value& draft)
{
    const Json::Value& owner = draft[kDraftOwnerKey];
    if (owner.isNull()) return true;
    // The last test keeps a draft marked "0" from matching when nobody is signed in.
    return owner.isString() && owner.asString() == std::to_string(currentUserId()) && currentUserId() != 0;
}

}  // namespace

// Reads the parts one by one and skips what has the wrong type, so a damaged draft yields fewer
// fields and not an error. A list holding "a", 5 and "b" gives the two strings. The object check
// comes first because JsonCpp does not allow a lookup by name in an array or a plain value.
DiscussionDraft readDiscussionDraft(const Json::Value& draft)
{
    DiscussionDraft out;
    if (!draft.isObject()) return out;
    const Json::Value& content = draft["content"];
    if (content.isString()) out.content = vk::validUtf8(content.asString());
    const Json::Value& paths = draft["filepaths"];
    if (paths.isArray()) {
        for (const Json::Value& key : paths) {
            if (key.isString()) out.filepaths.push_back(key.asString());
        }
    }
    return out;
}

QPWriteDiscussionView* QPWriteDiscussionView::initWithFrame(const vk::Rect& frame, cocos2d::CCObject* opener)
{
    auto* page = new QPWriteDiscussionView();
    page->setUp(frame, opener);
    const Json::Value draft = QPUtils::loadDraftWithType(kDraftTypeDiscussion);
    if (draft.isObject() && draftIsOwn(draft)) {
        page->m_draftDict = draft;
    } else if (draft.isObject()) {
        QPUtils::delDraft(kDraftTypeDiscussion);  // another member's text and pictures
    }

    const QPUIProperty* theme = QPUIProperty::shareUIProperty();
    Kind kind;
    kind.draftType = kDraftTypeDiscussion;
    kind.hs = static_cast<float>(theme->discussion_horizontal_spacing());
    kind.vs = static_cast<float>(theme->discussion_vertical_spacing());
    kind.limitFont = theme->discussion_limitlabel_font().value_or(vk::Font::system(12));
    kind.placeholder = QPUtils::loadString("s_input_discussion_tip");
    kind.firstCounter =
        formatText(QPUtils::loadString("s_wordcount_tip"), {static_cast<long long>(kDiscussionTextLimit)});
    kind.sheetCancelKey = "s_sheet_cancel";
    kind.send = menu_selector(QPWriteDiscussionView::postDiscussion);
    // The key of a send that failed, so sending the same again after reopening is no new post.
    const Json::Value& key = page->m_draftDict["post_key"];
    const Json::Value& digest = page->m_draftDict["post_digest"];
    // The key and digest are taken together or not at all. Looking up a missing name in the
    // non-const draft adds it as null, which the string checks turn away.
    if (key.isString() && digest.isString()) page->m_postKey = {key.asString(), digest.asString()};
    DiscussionDraft restored = readDiscussionDraft(page->m_draftDict);
    kind.text = restored.content;
    kind.images = std::move(restored.filepaths);
    page->initUI(kind);
    page->autorelease();
    return page;
}

void QPWriteDiscussionView::saveDraft()
{
    // A member signed out by a refused token keeps the draft for the next sign-in.
    if (const long long id = currentUserId()) m_draftDict[kDraftOwnerKey] = std::to_string(id);
    QPUtils::saveDraftWithType(kDraftTypeDiscussion, m_draftDict);
}

void QPWriteDiscussionView::textDidChange(const std::string& text)
{
    // An empty text is not written, so the draft keeps the last text that had something in it.
    if (text.empty()) return;
    m_draftDict["content"] = text;
    saveDraft();
}

void QPWriteDiscussionView::imagesListed()
{
    // The list is rebuilt in full, so pictures removed from the page also leave the draft; with
    // none left an empty array is saved.
    Json::Value keys(Json::arrayValue);
    for (const std::string& key : datasource()) keys.append(key);
    m_draftDict["filepaths"] = keys;
    saveDraft();
}

void QPWriteDiscussionView::postDiscussion(cocos2d::CCObject*)
{
    // A second tap while a post is on its way does nothing.
    if (m_sending) return;
    Json::Value parameters;
    if (!sendParameters(&parameters)) return;
    parameters["game_id"] = QPUtils::getCommunity_Gameid();
    // Saved before the request, so the key is already stored if the app closes before the answer
    // comes. It has to follow sendParameters, whose refusal leaves the draft untouched here.
    m_draftDict["post_key"] = m_postKey.key;
    m_draftDict["post_digest"] = m_postKey.digest;
    saveDraft();
    m_sending = true;
    QPProtocolEngine::shareQPProtocolEngine()->reqCreateDiscussion(parameters, this,
                                                                   &QPWriteDiscussionView::postDiscussionComplete);
    hideKeyboard();
}

void QPWriteDiscussionView::preRequest(const std::string& key)
{
    // Requests with other keys don't bring up this page's loading display.
    if (key == kCreateKey) showLoading(this);
}

void QPWriteDiscussionView::postDiscussionComplete(int code, const std::string& errorMsg)
{
    sendFinished(code, errorMsg, false, [this] {
        clickBack();  // forgets the page's callbacks and pops it
        QPDataCenter* store = QPDataCenter::shareDataCenter();
        if (const QPRef<QPCurrentUser>& user = store->currentUser()) {
            // The count is raised locally and saved, without fetching the user again.
            user->postDiscussionCount += 1;
            store->saveCurrentUser(user.get());
        }
        showDelayTip(this, QPUtils::loadString("s_create_discussion_success"));
        QPUtils::delDraft(kDraftTypeDiscussion);
        // The opener is told last, when the draft is gone and the count is saved; one that doesn't
        // implement the delegate is passed over.
        if (auto* delegate = dynamic_cast<PostDiscussionDelegate*>(opener())) delegate->postDiscussionSuccess();
    });
}

}  // namespace qp
