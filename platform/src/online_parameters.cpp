/*
 * Looks up parameters in an in-memory map and records each lookup.
 */
#include "platform/online_parameters.h"

#include "platform/call_recorder.h"

namespace platform {

std::unique_ptr<IOnlineParameters> IOnlineParameters::createDefault()
{
    return std::make_unique<DesktopOnlineParameters>();
}

bool DesktopOnlineParameters::get(const std::string& key, std::string* value)
{
    auto it = m_values.find(key);
    const bool found = it != m_values.end();
    if (found && value) {
        *value = it->second;
    }
    // A missing key is recorded as null, which keeps it apart from an empty value; the caller's
    // string then stays unchanged.
    CallArgs args;
    args.set("key", key);
    if (found) {
        args.set("value", it->second);
    } else {
        args.set("value", nullptr);
    }
    recordCall(kServiceName, "get", args);
    return found;
}

}  // namespace platform
