/*
 * Keeps one listener list, built on first use, which each ApplicationEventListener joins in its
 * constructor and leaves in its destructor. Because a listener's constructor creates the list
 * first, the list also outlives static listeners.
 */
#include "zkutil/application_events.h"

namespace zkutil {

ApplicationEvents& applicationEvents()
{
    static ApplicationEvents events;
    return events;
}

ApplicationEventListener::ApplicationEventListener()
{
    applicationEvents().addListener(this);
}

ApplicationEventListener::~ApplicationEventListener()
{
    applicationEvents().removeListener(this);
}

}  // namespace zkutil
