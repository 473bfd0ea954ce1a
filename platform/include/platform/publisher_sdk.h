#pragma once
// Registration of the application with the publisher's SDK.
#include <memory>
#include <string>

namespace platform {

class IPublisherSdk {
public:
    static constexpr const char* kServiceName = "publisher";

    virtual ~IPublisherSdk() = default;
    // The first call with a key and a secret registers; every later call is
    // ignored. False when the call was ignored.
    virtual bool setAppKey(const std::string& key, const std::string& secret) = 0;
    virtual bool isRegistered() const = 0;
    virtual std::string appKey() const = 0;
    // The publisher's views: its more-games list, a social share ("tencent_weibo", ...)
    // and its promotion web page.
    virtual void showMoreGames() = 0;
    virtual void share(const std::string& snsType) = 0;
    virtual void showPromotionPage() = 0;

    static std::unique_ptr<IPublisherSdk> createDefault();
};

class DesktopPublisherSdk : public IPublisherSdk {
public:
    bool setAppKey(const std::string& key, const std::string& secret) override;
    bool isRegistered() const override { return m_registered; }
    std::string appKey() const override { return m_key; }
    // Each shows nothing and records the call.
    void showMoreGames() override;
    void share(const std::string& snsType) override;
    void showPromotionPage() override;
    std::string appSecret() const { return m_secret; }

private:
    bool m_registered = false;
    std::string m_key;
    std::string m_secret;
};

}  // namespace platform
