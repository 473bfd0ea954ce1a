/*
 * Records requests to open a URL and reports success for any that is not empty, without opening
 * anything.
 */
#include "platform/url_opener.h"

#include "platform/call_recorder.h"

namespace platform {

std::unique_ptr<IUrlOpener> IUrlOpener::createDefault()
{
    return std::make_unique<DesktopUrlOpener>();
}

bool DesktopUrlOpener::openUrl(const std::string& url)
{
    bool ok = !url.empty();
    recordCall(kServiceName, "openUrl", CallArgs().set("url", url).set("result", ok));
    return ok;
}

}  // namespace platform
