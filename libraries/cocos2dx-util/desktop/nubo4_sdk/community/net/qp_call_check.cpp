/*
 * Compares a call's parameter names with those its protocol entry lists and reports each stray
 * one, first to the log, then to the handler set or, without one, to an assertion.
 */
#include "qp/qp_call_check.h"

#include "CCCommon.h"
#include "CCPlatformMacros.h"

namespace qp {

namespace {

CallSlipHandler s_handler;

// With NDEBUG this does nothing, so the log line is the only trace of a slip.
void defaultSlip(const std::string& key, const std::string& name)
{
#ifndef NDEBUG
    cocos2d::CCAssertFailed(__FILE__, __LINE__, __func__, ("\"" + name + "\"").c_str(),
                            ("is no parameter of " + key).c_str());
#else
    (void)key, (void)name;
#endif
}

}  // namespace

void setCallSlipHandler(CallSlipHandler handler)
{
    s_handler = std::move(handler);
}

void checkCallParameters(const community_protocol::Call& call, const Json::Value& parameters)
{
    if (!parameters.isObject()) {
        return;
    }
    for (const std::string& name : community_protocol::unknownParams(call, parameters.getMemberNames())) {
        cocos2d::CCLog("QPProtocolEngine: \"%s\" is no parameter of %s", name.c_str(), call.key);
        if (s_handler) {
            s_handler(call.key, name);
        } else {
            defaultSlip(call.key, name);
        }
    }
}

}  // namespace qp
