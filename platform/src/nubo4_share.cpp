/*
 * Simulates sharing an image to a social network. shareImage moves one scripted result code to the
 * due queue, and dispatchAnswers later hands the due codes to the delegate, so the answer does not
 * arrive inside the share call.
 */
#include "platform/nubo4_share.h"

#include "platform/call_recorder.h"
#include "platform/services.h"

namespace platform {

Nubo4SnsUI& Nubo4SnsUI::defaultInstance()
{
    return service<Nubo4SnsUI>();
}

std::unique_ptr<Nubo4SnsUI> Nubo4SnsUI::createDefault()
{
    return std::make_unique<Nubo4SnsUI>();
}

void Nubo4SnsUI::setParentView(const void* view)
{
    m_parentView = view;
    recordCall(kServiceName, "setParentView", std::move(CallArgs().set("view", view != nullptr)));
}

void Nubo4SnsUI::setShareDelegate(Nubo4ShareDelegate* delegate)
{
    m_delegate = delegate;
    recordCall(kServiceName, "setShareDelegate", std::move(CallArgs().set("delegate", delegate != nullptr)));
}

void Nubo4SnsUI::shareImage(const std::string& text, const std::string& image, double latitude, double longitude)
{
    recordCall(
        kServiceName, "shareImage",
        std::move(
            CallArgs().set("text", text).set("image", image).set("latitude", latitude).set("longitude", longitude)));
    // Each share takes one code. With 5 and 6 scripted, three shares give the answers 5 and 6, and
    // the third stays unanswered.
    if (!m_script.empty()) {
        m_due.push_back(m_script.front());
        m_script.pop_front();
    }
}

void Nubo4SnsUI::dispatchAnswers()
{
    while (!m_due.empty()) {
        const int code = m_due.front();
        // Removed before the callback, so a nested dispatchAnswers does not deliver it twice. A
        // share made in the callback can be answered by this same loop.
        m_due.pop_front();
        recordCall(kServiceName, "shareResult", std::move(CallArgs().set("result", code)));
        if (m_delegate) m_delegate->onNubo4ShareResult(code);
    }
}

}  // namespace platform
