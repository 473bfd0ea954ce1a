#pragma once
// The parameters a page hands a call, held against the call's entry in the protocol table: a
// name the call does not take is a programming error of the page. It is logged and handed to
// the slip handler; by default builds with assertions stop on it. Main thread only.
#include <functional>
#include <string>

#include <json/value.h>

#include "community-protocol/calls.h"

namespace qp {

// Told the call's path key and the name it does not take.
using CallSlipHandler = std::function<void(const std::string& key, const std::string& name)>;
// Null restores the default.
void setCallSlipHandler(CallSlipHandler handler);
// Every name of `parameters` (an object) the call does not list goes to the slip handler.
void checkCallParameters(const community_protocol::Call& call, const Json::Value& parameters);

}  // namespace qp
