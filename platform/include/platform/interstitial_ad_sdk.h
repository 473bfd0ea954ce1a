#pragma once
// The interstitial-ad SDK: a controller per interstitial made with a publisher id and a size,
// which loads, tells whether it is ready and presents, and reports to its delegate. The
// desktop stand-in answers each load later (never from inside the call), through
// dispatchEvents(), with the scripted events.
#include <deque>
#include <memory>
#include <string>
#include <vector>

namespace platform {

enum class InterstitialEvent {
    Loaded,
    Failed,
    WillPresentScreen,
    DidDismissScreen,
    WillPresentModal,
    DidDismissModal,
    WillLeaveApplication,
};

const char* interstitialEventName(InterstitialEvent event);

class InterstitialAdSdkDelegate {
public:
    virtual ~InterstitialAdSdkDelegate() = default;
    virtual void interstitialSdkEvent(int controllerId, InterstitialEvent event, const std::string& error) = 0;
};

class IInterstitialAdSdk {
public:
    static constexpr const char* kServiceName = "interstitial";

    virtual ~IInterstitialAdSdk() = default;
    // A controller (ids > 0); the delegate is not owned.
    virtual int createController(const std::string& publisherId, int width, int height,
                                 InterstitialAdSdkDelegate* delegate) = 0;
    // Null detaches: nothing reaches the old delegate afterwards.
    virtual void setDelegate(int controllerId, InterstitialAdSdkDelegate* delegate) = 0;
    virtual void load(int controllerId) = 0;
    virtual bool isReady(int controllerId) = 0;
    // Shows a ready ad (recorded); the player closes it with dismiss() of the stand-in.
    virtual void present(int controllerId) = 0;
    virtual void destroyController(int controllerId) = 0;
    virtual void dispatchEvents() = 0;

    static std::unique_ptr<IInterstitialAdSdk> createDefault();
};

class DesktopInterstitialAdSdk : public IInterstitialAdSdk {
public:
    int createController(const std::string& publisherId, int width, int height,
                         InterstitialAdSdkDelegate* delegate) override;
    void setDelegate(int controllerId, InterstitialAdSdkDelegate* delegate) override;
    void load(int controllerId) override;
    bool isReady(int controllerId) override;
    void present(int controllerId) override;
    void destroyController(int controllerId) override;
    void dispatchEvents() override;

    // The answer of the next load: Loaded or Failed (unscripted loads answer nothing).
    void scriptLoad(InterstitialEvent answer) { m_script.push_back(answer); }
    // An event of the controller, due at the next dispatch.
    void post(int controllerId, InterstitialEvent event);
    // The player closes the presented ad: will-dismiss modal, did-dismiss screen.
    void dismiss(int controllerId);
    size_t controllerCount() const { return m_controllers.size(); }

private:
    struct Controller {
        int id;
        InterstitialAdSdkDelegate* delegate;
        bool ready = false;
        bool presented = false;
    };
    struct Pending {
        int id;
        InterstitialEvent event;
    };
    Controller* controller(int id);

    std::vector<Controller> m_controllers;
    std::deque<InterstitialEvent> m_script;
    std::vector<Pending> m_pending;
    int m_nextId = 1;
};

}  // namespace platform
