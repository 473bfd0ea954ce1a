#include "platform/publisher_sdk.h"

#include "platform/call_recorder.h"

namespace platform {

std::unique_ptr<IPublisherSdk> IPublisherSdk::createDefault()
{
    return std::make_unique<DesktopPublisherSdk>();
}

bool DesktopPublisherSdk::setAppKey(const std::string& key, const std::string& secret)
{
    CallArgs args;
    // The secret itself never reaches the records or the log: only whether one was given.
    args.set("key", key).set("secretGiven", !secret.empty());
    if (m_registered) {
        recordCall(kServiceName, "setAppKey", std::move(args.set("ignored", true).set("reason", "already registered")));
        return false;
    }
    if (key.empty() || secret.empty()) {
        // Not a registration: a later call with both may still register.
        recordCall(kServiceName, "setAppKey",
                   std::move(args.set("ignored", true).set("reason", "empty key or secret")));
        return false;
    }
    m_registered = true;
    m_key = key;
    m_secret = secret;
    recordCall(kServiceName, "setAppKey", std::move(args.set("ignored", false)));
    return true;
}

}  // namespace platform
