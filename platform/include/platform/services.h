#pragma once
// The process-wide registry of platform services.
//
// A service interface T declares `static std::unique_ptr<T> createDefault();`
// (its desktop implementation). service<T>() creates that default on first use;
// installService<T>() replaces it, for tests or for a host that configured one.
#include <memory>
#include <mutex>

namespace platform {

namespace detail {
std::recursive_mutex& registryMutex();
// Remembers how to drop one service slot on reset(); duplicates are ignored.
void registerSlotReset(void (*resetSlot)());

template <class T>
std::unique_ptr<T>& slot()
{
    static std::unique_ptr<T> instance;
    return instance;
}

template <class T>
void resetSlot()
{
    std::unique_ptr<T> old;
    {
        std::lock_guard<std::recursive_mutex> lock(registryMutex());
        old.swap(slot<T>());
    }
    // Destroyed outside the lock.
}
}  // namespace detail

template <class T>
T& service()
{
    std::lock_guard<std::recursive_mutex> lock(detail::registryMutex());
    std::unique_ptr<T>& s = detail::slot<T>();
    if (!s) {
        s = T::createDefault();
        detail::registerSlotReset(&detail::resetSlot<T>);
    }
    return *s;
}

// Replaces the service (null: back to the default on next use). References
// handed out before stay valid only until this call.
template <class T>
void installService(std::unique_ptr<T> replacement)
{
    std::unique_ptr<T> old;
    {
        std::lock_guard<std::recursive_mutex> lock(detail::registryMutex());
        old.swap(detail::slot<T>());
        detail::slot<T>() = std::move(replacement);
        detail::registerSlotReset(&detail::resetSlot<T>);
    }
}

template <class T>
bool hasService()
{
    std::lock_guard<std::recursive_mutex> lock(detail::registryMutex());
    return detail::slot<T>() != nullptr;
}

// Drops every service (the defaults come back on next use) and resets the call recorder.
void reset();

// Delivers callbacks the stand-ins hold back until the host's next frame
// (alert answers). The host calls it once per frame on the main thread.
void pumpCallbacks();

}  // namespace platform
