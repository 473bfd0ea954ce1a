#pragma once
// The offer-wall service: a wall of offers whose completion earns points the game redeems.
// The stand-in records its calls; earn(), closeWall() and turnAdsOff() play the service's
// side.
#include <memory>
#include <string>

namespace platform {

class OfferWallDelegate {
public:
    virtual ~OfferWallDelegate() = default;
    virtual void offerWallDidClose() {}
    virtual bool offerWallShouldRunInTestMode() { return false; }
    virtual bool offerWallShouldLog() { return false; }
    virtual void offerWallAdsTurnedOff() {}
};

class OfferWall {
public:
    static constexpr const char* kServiceName = "offerwall";

    static OfferWall& shared();
    static std::unique_ptr<OfferWall> createDefault();
    virtual ~OfferWall() = default;

    // Starts the service with the application's key; asks the delegate (not owned) its modes.
    void start(const std::string& key, OfferWallDelegate* delegate);
    // Presents the wall over the root view.
    void showOfferWall();
    // The points earned and not consumed yet.
    int queryPoints();
    // Consumes up to the points held; false when fewer are held.
    bool consumePoints(int points);

    // ---- the service's side ----
    void earn(int points) { m_points += points; }
    void closeWall();
    void turnAdsOff();
    int points() const { return m_points; }
    bool started() const { return m_started; }
    bool testMode() const { return m_testMode; }
    bool logMode() const { return m_logMode; }

private:
    OfferWallDelegate* m_delegate = nullptr;
    bool m_started = false;
    bool m_testMode = false;
    bool m_logMode = false;
    int m_points = 0;
};

}  // namespace platform
