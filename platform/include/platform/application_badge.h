/*
 * An abstract interface reads and sets one integer, and the desktop class implements it with a
 * member of its own.
 */
#pragma once
// The number on the application's icon.
#include <memory>

namespace platform {

class IApplicationBadge {
public:
    static constexpr const char* kServiceName = "badge";

    // Virtual because createDefault() returns a unique_ptr to this base, which deletes the
    // implementation through it.
    virtual ~IApplicationBadge() = default;
    virtual int number() = 0;
    virtual void setNumber(int number) = 0;

    static std::unique_ptr<IApplicationBadge> createDefault();
};

class DesktopApplicationBadge : public IApplicationBadge {
public:
    int number() override;
    void setNumber(int number) override;

private:
    int m_number = 0;
};

}  // namespace platform
