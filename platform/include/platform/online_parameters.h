#pragma once
// Online parameters: string switches served by the analytics service's remote configuration.
#include <map>
#include <memory>
#include <string>

namespace platform {

class IOnlineParameters {
public:
    static constexpr const char* kServiceName = "online";

    virtual ~IOnlineParameters() = default;
    // False when the service has no value for the key.
    virtual bool get(const std::string& key, std::string* value) = 0;

    static std::unique_ptr<IOnlineParameters> createDefault();
};

// The values given with set() (the command line's --online-param KEY=VALUE); no others.
class DesktopOnlineParameters : public IOnlineParameters {
public:
    bool get(const std::string& key, std::string* value) override;
    void set(const std::string& key, const std::string& value) { m_values[key] = value; }
    void clear() { m_values.clear(); }

private:
    std::map<std::string, std::string> m_values;
};

}  // namespace platform
