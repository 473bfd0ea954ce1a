#pragma once
// Opening a URL in the browser or the store.
#include <memory>
#include <string>

namespace platform {

class IUrlOpener {
public:
    static constexpr const char* kServiceName = "url";

    virtual ~IUrlOpener() = default;
    // True when the URL was handed on.
    virtual bool openUrl(const std::string& url) = 0;

    static std::unique_ptr<IUrlOpener> createDefault();
};

// Opens nothing; records the URL and reports success (an empty URL fails).
class DesktopUrlOpener : public IUrlOpener {
public:
    bool openUrl(const std::string& url) override;
};

}  // namespace platform
