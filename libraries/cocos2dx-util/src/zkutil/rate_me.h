#pragma once
// The rate-me prompt: an alert with a "rate" and a "later" button; "rate" opens the
// store's review page. The state ("rateme.cfg" in the writable folder) remembers that
// the player rated, or when to ask again.
#include <cstdint>
#include <memory>
#include <string>

#include "CCObject.h"
#include "zkutil/alert_wrapper.h"
#include "zkutil/prompt_state.h"
#include "zkutil/retained_listener.h"

namespace zkutil {

// Implemented by engine objects; the prompt retains its listener.
class RateMeListener {
public:
    virtual ~RateMeListener() = default;
    // 0 later, 1 rate.
    virtual void onRateMeButtonClicked(int buttonIndex) = 0;
};

// The alert: while one is up, further requests are ignored.
class RateMeWrapper {
public:
    RateMeWrapper();
    void showRateMeDialog(const std::string& title, const std::string& text, const std::string& rateButton,
                          const std::string& laterButton, int storeApplicationId);
    bool isShow() const { return m_isShow; }
    void setIsShow(bool show) { m_isShow = show; }

private:
    void onAnswer(int buttonIndex);

    int m_storeApplicationId = 0;
    bool m_isShow = false;
    AlertWrapper m_alert;
};

class RateMe : public cocos2d::CCObject {
public:
    static const char* const kStateFileName;

    static RateMe* sharedInstance();

    void setListener(RateMeListener* listener);
    // Stores the texts and the id, sets the default intervals (1200, 3600, 3600, 86400 s,
    // replaced by the configured ones) and loads the state; without a valid state file a
    // new one is started and saved at once.
    void init(const std::string& title, const std::string& text, const std::string& rateButton,
              const std::string& laterButton, int storeApplicationId);
    // The feature "config.key.rateme" parameters "timeout.01" to "timeout.04" replace the
    // values given when they exist.
    void setIntervals(int first, int second, int third, int fourth);
    // Trigger 2 always shows, 1 unless rated, 0 unless rated and only after the next prompt
    // time (and counts the prompt). True when the prompt was handed to the platform.
    bool checkAndShow(int trigger);
    // 1 rate: remembers it; otherwise asks again later. Then saves and tells the listener.
    void onButtonClicked(int buttonIndex);
    bool load(const std::string& fileName);
    bool save(const std::string& fileName);

    // The store's review page of an application; the host is configurable.
    static std::string reviewUrl(int storeApplicationId);
    // The same for a product id given as text.
    static std::string reviewUrl(const std::string& productId);
    static void setReviewHost(const std::string& host);

    const PromptState& getState() const { return m_state; }
    void setState(const PromptState& state) { m_state = state; }
    const int32_t* getIntervals() const { return m_intervals; }
    // Back to the state before init, listener released (tests).
    void reset();

    ~RateMe() override;

private:
    RateMe() = default;

    std::string m_title, m_text, m_rateButton, m_laterButton;
    std::string m_fileName;
    int m_storeApplicationId = 0;
    PromptState m_state;
    int32_t m_intervals[4] = {0, 0, 0, 0};
    RetainedListener<RateMeListener> m_listener;
    std::unique_ptr<RateMeWrapper> m_platform;
};

// Opens a URL (UTF-8) in the browser or the store; false when it was not handed on.
bool openURL(const char* url);

}  // namespace zkutil
