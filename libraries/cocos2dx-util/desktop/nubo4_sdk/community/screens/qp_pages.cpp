#include "qp/qp_pages.h"

#include <map>
#include <mutex>

#include "vk/image.h"

#include "qp/qp_discussion_view.h"
#include "qp/qp_image_add_view.h"
#include "qp/qp_main_page_view.h"
#include "qp/qp_models.h"
#include "qp/qp_post_reply_delegate.h"
#include "qp/qp_profile_view.h"
#include "qp/qp_reply_view.h"
#include "qp/qp_screenshot_view.h"
#include "qp/qp_stack_view.h"
#include "qp/qp_user_view.h"
#include "qp/qp_write_discussion_view.h"
#include "qp/qp_write_reply_view.h"

namespace qp {
namespace {

std::mutex g_pagesLock;

std::map<std::string, QPPageMaker>& pages()
{
    static std::map<std::string, QPPageMaker> makers;
    return makers;
}

}  // namespace

void registerPage(const std::string& name, QPPageMaker maker)
{
    std::lock_guard<std::mutex> lock(g_pagesLock);
    if (maker)
        pages()[name] = std::move(maker);
    else
        pages().erase(name);
}

QPBaseView* makePage(const std::string& name, vk::Rect frame, const QPPageArgs& args)
{
    QPPageMaker maker;
    {
        std::lock_guard<std::mutex> lock(g_pagesLock);
        auto it = pages().find(name);
        if (it == pages().end()) return nullptr;
        maker = it->second;
    }
    return maker(frame, args);
}

QPPageMaker pageMaker(const std::string& name)
{
    std::lock_guard<std::mutex> lock(g_pagesLock);
    auto it = pages().find(name);
    return it == pages().end() ? QPPageMaker() : it->second;
}

void registerCommunityPages()
{
    static std::once_flag once;
    std::call_once(once, [] {
        // Each screen adds its pages here.

        // The main page: the root page of tab 0.
        registerPage("tab0", [](vk::Rect frame, const QPPageArgs&) -> QPBaseView* {
            return QPMainPageView::initWithFrame(frame);
        });

        // Player pages: the own profile, the player grid, another member's profile.
        registerPage("tab4", [](vk::Rect frame, const QPPageArgs&) -> QPBaseView* {
            return QPProfileView::initWithFrame(frame);
        });
        registerPage("tab3",
                     [](vk::Rect frame, const QPPageArgs&) -> QPBaseView* { return QPUserView::initWithFrame(frame); });
        registerPage("profile", [](vk::Rect frame, const QPPageArgs& args) -> QPBaseView* {
            auto* user = dynamic_cast<QPUser*>(args.model);
            return user ? QPProfileView::initWithFrame(frame, user) : nullptr;
        });

        // Writing a discussion; the model is the list that opened it.
        registerPage("write_discussion", [](vk::Rect frame, const QPPageArgs& args) -> QPBaseView* {
            return QPWriteDiscussionView::initWithFrame(frame, args.model);
        });

        // Writing a reply; the model is the thread (a PostReplyDelegate), index and type its own.
        registerPage("write_reply", [](vk::Rect frame, const QPPageArgs& args) -> QPBaseView* {
            auto* thread = dynamic_cast<PostReplyDelegate*>(args.model);
            if (!thread) return nullptr;
            QPWriteReplyView* page = QPWriteReplyView::initWithFrame(frame, thread->replyDiscussionId(), args.model);
            page->setQType(args.type);
            page->setQIndex(args.index);
            return page;
        });

        // The discussion list: the root page of tab 1.
        registerPage("tab1", [](vk::Rect frame, const QPPageArgs&) -> QPBaseView* {
            return QPDiscussionView::initWithFrame(frame);
        });

        // The discussion thread: the model is the discussion, the index its row in the opener's
        // list, the type where it was opened from (1 the discussion list, 0 the main page).
        registerPage("reply", [](vk::Rect frame, const QPPageArgs& args) -> QPBaseView* {
            auto* discussion = dynamic_cast<QPDiscussion*>(args.model);
            if (!discussion) return nullptr;
            QPReplyView* page = QPReplyView::initWithFrame(frame, discussion);
            page->setQIndex(args.index);
            page->setQType(args.type);
            return page;
        });

        // Screenshot gallery: the photo tab.
        registerPage("tab2", [](vk::Rect frame, const QPPageArgs&) -> QPBaseView* {
            return QPScreenshotView::initWithFrame(frame);
        });
        // The screenshot post: the picture is the model (a vk::Image).
        registerPage("screenshot_post", [](vk::Rect, const QPPageArgs& args) -> QPBaseView* {
            auto* image = dynamic_cast<vk::Image*>(args.model);
            return image ? QPImageAddView::initWithImage(image) : nullptr;
        });
    });
}

}  // namespace qp
