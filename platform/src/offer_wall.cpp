/*
 * Simulates an offer wall with a points balance. start stores the delegate and reads its settings;
 * closeWall and turnAdsOff then report to that delegate directly.
 */
#include "platform/offer_wall.h"

#include "platform/call_recorder.h"
#include "platform/services.h"

namespace platform {

OfferWall& OfferWall::shared()
{
    return service<OfferWall>();
}

std::unique_ptr<OfferWall> OfferWall::createDefault()
{
    return std::make_unique<OfferWall>();
}

void OfferWall::start(const std::string& key, OfferWallDelegate* delegate)
{
    m_delegate = delegate;
    m_started = true;
    // The delegate is asked for both modes only here, so a changed answer needs another start.
    // Without a delegate both are false.
    m_testMode = delegate && delegate->offerWallShouldRunInTestMode();
    m_logMode = delegate && delegate->offerWallShouldLog();
    recordCall(kServiceName, "start",
               std::move(CallArgs().set("key", key).set("testMode", m_testMode).set("logMode", m_logMode)));
}

void OfferWall::showOfferWall()
{
    recordCall(kServiceName, "showOfferWall", std::move(CallArgs().set("started", m_started)));
}

int OfferWall::queryPoints()
{
    recordCall(kServiceName, "queryPoints", std::move(CallArgs().set("points", m_points)));
    return m_points;
}

bool OfferWall::consumePoints(int points)
{
    // All or nothing: from 100 points, taking 30 leaves 70, and a request for 80 is then refused.
    // Negative amounts are refused because subtracting them would raise the balance.
    const bool ok = points >= 0 && points <= m_points;
    if (ok) m_points -= points;
    recordCall(kServiceName, "consumePoints", std::move(CallArgs().set("points", points).set("result", ok)));
    return ok;
}

void OfferWall::closeWall()
{
    recordCall(kServiceName, "closeWall");
    if (m_delegate) m_delegate->offerWallDidClose();
}

void OfferWall::turnAdsOff()
{
    recordCall(kServiceName, "adsTurnedOff");
    if (m_delegate) m_delegate->offerWallAdsTurnedOff();
}

}  // namespace platform
