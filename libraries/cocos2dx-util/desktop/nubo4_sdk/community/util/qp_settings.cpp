/*
 * Holds process-wide settings, reads the screen and keyboard sizes, and resets the shared state.
 * Values live in file-level variables and are reached through static accessors. purge clears the
 * screenshot and text state first, then the settings here.
 */
#include "qp/qp_utils.h"

#include <mutex>

#include "platform/platform.h"
#include "qp_utils_internal.h"
#include "vk/notification_center.h"
#include "vk/window.h"

namespace qp {

namespace {

std::mutex s_mutex;
bool s_testMode = false;
int s_gameId = 0;
// Both pointers are kept bare, neither retained nor deleted, so their owners must keep the objects
// alive or set null first.
platform::Nubo4CommunityScreenshotDelegate* s_screenshotDelegate = nullptr;
vk::View* s_parentView = nullptr;

}  // namespace

// ---- Settings ----

void QPUtils::setTestMode(bool on)
{
    std::lock_guard<std::mutex> lock(s_mutex);
    s_testMode = on;
}

bool QPUtils::testMode()
{
    std::lock_guard<std::mutex> lock(s_mutex);
    return s_testMode;
}

void QPUtils::setCommunity_Gameid(int gameId)
{
    std::lock_guard<std::mutex> lock(s_mutex);
    s_gameId = gameId;
}

std::string QPUtils::getCommunity_Gameid()
{
    std::lock_guard<std::mutex> lock(s_mutex);
    // Gives "0" until an id is set.
    return std::to_string(s_gameId);
}

void QPUtils::setNubo4CommunityScreenshotDelegate(platform::Nubo4CommunityScreenshotDelegate* delegate)
{
    s_screenshotDelegate = delegate;
}

platform::Nubo4CommunityScreenshotDelegate* QPUtils::screenshotDelegate()
{
    return s_screenshotDelegate;
}

void QPUtils::setParentView(vk::View* view)
{
    s_parentView = view;
}

vk::View* QPUtils::parentView()
{
    return s_parentView;
}

// ---- Screen ----

vk::Size QPUtils::getScreenSize()
{
    platform::IDeviceInfo& device = platform::device();
    return vk::Size(static_cast<float>(device.screenWidth()), static_cast<float>(device.screenHeight()));
}

vk::Size QPUtils::getKeyBoardSize(const vk::Notification& notification)
{
    // The frame at the end of the keyboard's movement; its position is dropped.
    return notification.rect(vk::kKeyboardFrameEndKey).size;
}

void QPUtils::purge()
{
    purgeScreenshot();
    purgeTexts();
    // Taken after the two purge calls, so no lock is held while they take their own.
    std::lock_guard<std::mutex> lock(s_mutex);
    s_testMode = false;
    s_gameId = 0;
    s_screenshotDelegate = nullptr;
    s_parentView = nullptr;
}

}  // namespace qp
