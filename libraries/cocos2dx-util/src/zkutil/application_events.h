#pragma once
// The process-wide list of objects that want application events. A listener
// registers itself when constructed and unregisters when destroyed.
#include "zkutil/listener_support.h"

namespace zkutil {

class ApplicationEventListener {
public:
    ApplicationEventListener();
    virtual ~ApplicationEventListener();
    virtual void onApplicationEvent() {}

    ApplicationEventListener(const ApplicationEventListener&) = delete;
    ApplicationEventListener& operator=(const ApplicationEventListener&) = delete;
};

class ApplicationEvents : public ListenerSupport<ApplicationEventListener> {
public:
    // Calls onApplicationEvent() on every listener, the last registered first.
    void broadcast() const { notifyListeners(&ApplicationEventListener::onApplicationEvent); }
};

// The one list; usable during static initialisation of other modules.
ApplicationEvents& applicationEvents();

}  // namespace zkutil
