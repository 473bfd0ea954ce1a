/*
 * Forwards each analytics event, bare, with a label or with a map of attributes, to the platform's
 * second analytics SDK, keeping nothing itself.
 */
#include "qp/qp_analysis.h"

#include "platform/platform.h"

namespace qp {

void QPAnalysis::event(const std::string& name)
{
    platform::secondAnalyticsSdk().event(name);
}

void QPAnalysis::event(const std::string& name, const std::string& label)
{
    platform::secondAnalyticsSdk().event(name, label);
}

void QPAnalysis::event(const std::string& name, const std::map<std::string, std::string>& attributes)
{
    platform::secondAnalyticsSdk().event(name, attributes);
}

}  // namespace qp
