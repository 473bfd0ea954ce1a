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

    static std::unique_ptr<IPublisherSdk> createDefault();
};

class DesktopPublisherSdk : public IPublisherSdk {
public:
    bool setAppKey(const std::string& key, const std::string& secret) override;
    bool isRegistered() const override { return m_registered; }
    std::string appKey() const override { return m_key; }
    std::string appSecret() const { return m_secret; }

private:
    bool m_registered = false;
    std::string m_key;
    std::string m_secret;
};

}  // namespace platform
