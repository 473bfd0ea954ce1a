#pragma once
// The publisher SDK's social share page and its default cross-promotion. Stand-ins: each
// records its calls; a share answers later (from dispatchAnswers, once per frame) with the
// next scripted result code, or never when none is scripted (the player left the page open).
#include <deque>
#include <memory>
#include <string>

namespace platform {

class Nubo4ShareDelegate {
public:
    virtual ~Nubo4ShareDelegate() = default;
    // 0: shared; anything else: not shared.
    virtual void onNubo4ShareResult(int result) = 0;
};

class Nubo4SnsUI {
public:
    static constexpr const char* kServiceName = "sns";

    // The share interface of this run (the platform service).
    static Nubo4SnsUI& defaultInstance();
    static std::unique_ptr<Nubo4SnsUI> createDefault();
    virtual ~Nubo4SnsUI() = default;

    // The view the page opens on (recorded as given or not).
    void setParentView(const void* view);
    // Not owned; null forgets it.
    void setShareDelegate(Nubo4ShareDelegate* delegate);
    // Opens the choice of networks and the share page for a text and a bundle image.
    void shareImage(const std::string& text, const std::string& image, double latitude, double longitude);

    void scriptResult(int code) { m_script.push_back(code); }
    void dispatchAnswers();
    bool hasParentView() const { return m_parentView != nullptr; }

private:
    const void* m_parentView = nullptr;
    Nubo4ShareDelegate* m_delegate = nullptr;
    std::deque<int> m_script;
    std::deque<int> m_due;
};

}  // namespace platform
