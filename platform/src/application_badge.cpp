/*
 * Keeps the badge number in memory, stores whatever number it is given, negative ones included,
 * and records each read and write with the number concerned.
 */
#include "platform/application_badge.h"

#include "platform/call_recorder.h"

namespace platform {

std::unique_ptr<IApplicationBadge> IApplicationBadge::createDefault()
{
    return std::make_unique<DesktopApplicationBadge>();
}

int DesktopApplicationBadge::number()
{
    recordCall(kServiceName, "number", CallArgs().set("result", m_number));
    return m_number;
}

void DesktopApplicationBadge::setNumber(int number)
{
    m_number = number;
    recordCall(kServiceName, "setNumber", CallArgs().set("number", number));
}

}  // namespace platform
