#pragma once
// The banner-ad mediation SDK: banner views that ask their delegate for the application key,
// the test and log switches, the time-out, the orientation and the preferred size code, and
// report their events to it. The desktop stand-in shows a bundle image of ours at the size of
// the answered code and delivers scripted events later (never from inside a call), through
// dispatchEvents(), to the view's delegate of that moment.
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace platform {

enum class MediationEvent {
    Received,         // an ad was received (the view takes the ad's size)
    RequestFailed,    // a request failed with an error
    FailedToReceive,  // no ad, with a backup flag
    AdsDisabled,      // the mediation server switched ads off
    WillLoad,
    AnimatedToNewAd,
    WillBeginAction,  // a full-screen ad page will open
    DidFinishAction,  // the full-screen page was closed
    Clicked,
};

const char* mediationEventName(MediationEvent event);

struct MediationEventItem {
    MediationEventItem(MediationEvent e = MediationEvent::Received, bool backup = false, std::string message = "")
        : event(e), usingBackup(backup), error(std::move(message))
    {
    }
    MediationEvent event;
    bool usingBackup;   // FailedToReceive
    std::string error;  // RequestFailed
};

struct MediationSize {
    int width = 0;
    int height = 0;
};

class BannerMediationDelegate {
public:
    virtual ~BannerMediationDelegate() = default;
    // The questions.
    virtual std::string mediationApplicationKey() = 0;
    virtual bool mediationTestMode() = 0;
    virtual bool mediationLogMode() = 0;
    virtual double mediationTimeOut() = 0;
    virtual int mediationOrientation() = 0;
    virtual int mediationPreferredSize() = 0;
    // The events.
    virtual void mediationDidReceiveAd(int bannerId) = 0;
    virtual void mediationRequestFailed(int bannerId, const std::string& error) = 0;
    virtual void mediationFailedToReceiveAd(int bannerId, bool usingBackup) = 0;
    virtual void mediationAdsDisabled(int bannerId) = 0;
    virtual void mediationWillLoad(int bannerId) = 0;
    virtual void mediationAnimatedToNewAd(int bannerId) = 0;
    virtual void mediationWillBeginAction(int bannerId) = 0;
    virtual void mediationDidFinishAction(int bannerId) = 0;
    virtual void mediationClicked(int bannerId) = 0;
};

class IBannerMediation {
public:
    static constexpr const char* kServiceName = "mediation";

    virtual ~IBannerMediation() = default;
    // A banner view with its delegate (not owned); ids are > 0.
    virtual int createBannerView(BannerMediationDelegate* delegate) = 0;
    // Null detaches: no event reaches the old delegate afterwards.
    virtual void setDelegate(int bannerId, BannerMediationDelegate* delegate) = 0;
    // Asks the delegate the questions and starts a load (it takes the next scripted events).
    virtual void refreshConfig(int bannerId) = 0;
    virtual void startAutoRefresh(int bannerId) = 0;
    virtual void stopAutoRefresh(int bannerId) = 0;
    // Forgets the view and every event it still owes.
    virtual void destroyBannerView(int bannerId) = 0;
    // The ad shown (0 x 0 before one was received) and the image showing it ("" before).
    virtual MediationSize actualAdSize(int bannerId) = 0;
    virtual std::string adImage(int bannerId) = 0;
    // The network that served the last ad ("" before one).
    virtual std::string currentAdPlatform(int bannerId) = 0;
    // The networks known, by type (decimal text) -> comma-separated description whose first
    // item is the name; false when the SDK has no table.
    virtual bool platformTable(std::map<std::string, std::string>* table) = 0;
    // Delivers the events due (called once per frame through pumpCallbacks()).
    virtual void dispatchEvents() = 0;

    static std::unique_ptr<IBannerMediation> createDefault();
};

class DesktopBannerMediation : public IBannerMediation {
public:
    int createBannerView(BannerMediationDelegate* delegate) override;
    void setDelegate(int bannerId, BannerMediationDelegate* delegate) override;
    void refreshConfig(int bannerId) override;
    void startAutoRefresh(int bannerId) override;
    void stopAutoRefresh(int bannerId) override;
    void destroyBannerView(int bannerId) override;
    MediationSize actualAdSize(int bannerId) override;
    std::string adImage(int bannerId) override;
    std::string currentAdPlatform(int bannerId) override;
    bool platformTable(std::map<std::string, std::string>* table) override;
    void dispatchEvents() override;

    // The size of a mediation size code: 5 is 728 x 90, every other 320 x 50; and the bundle
    // image drawn at that size.
    static MediationSize sizeOfCode(int code);
    static const char* imageOfCode(int code);
    // The network the stand-in serves from.
    static constexpr const char* kNetworkName = "kelmora-house";

    // Events for the next loads (a refresh of the configuration or a start of the automatic
    // refresh), in order: each load takes the events scripted so far. Without a script a
    // load answers nothing.
    void scriptLoad(std::vector<MediationEventItem> events) { m_script.push_back(std::move(events)); }
    // An event of the view, due at the next dispatch.
    void post(int bannerId, MediationEventItem event);
    // The networks' table (by default one entry, "1" -> kNetworkName); removing it leaves the
    // SDK without one.
    void setPlatformTable(std::map<std::string, std::string> table)
    {
        m_table = std::move(table);
        m_hasTable = true;
    }
    void removePlatformTable() { m_hasTable = false; }

    size_t bannerCount() const { return m_banners.size(); }
    bool isAutoRefreshing(int bannerId) const;
    // The size code answered at the latest refresh (-1 before one).
    int answeredSize(int bannerId) const;

private:
    struct Banner {
        int id;
        BannerMediationDelegate* delegate;
        bool autoRefresh = false;
        int sizeCode = -1;
        bool loaded = false;
        MediationSize size;
    };
    struct Pending {
        int id;
        MediationEventItem item;
    };
    Banner* banner(int id);
    const Banner* banner(int id) const;
    void load(Banner& banner);

    std::vector<Banner> m_banners;
    std::deque<std::vector<MediationEventItem>> m_script;
    std::vector<Pending> m_pending;
    std::map<std::string, std::string> m_table{{"1", std::string(kNetworkName) + ",the game's own banners"}};
    bool m_hasTable = true;
    int m_nextId = 1;
};

}  // namespace platform
