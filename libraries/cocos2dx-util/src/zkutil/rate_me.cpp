/*
 * Decides when to ask the player for a rating, shows the alert and records the answer. init comes
 * first, since it creates the alert wrapper, sets the intervals and loads the saved state.
 * checkAndShow tests a trigger against that state and passes the texts to the wrapper. The answer
 * returns through onAnswer to onButtonClicked, which updates the state, saves it and then tells
 * the listener.
 */
#include "zkutil/rate_me.h"

#include <algorithm>

#include "platform/platform.h"
#include "zkutil/config.h"

using namespace cocos2d;

namespace zkutil {

const char* const RateMe::kStateFileName = "rateme.cfg";

namespace {

// A static inside a function is built on first use, so the host can be read or set even while
// other globals are still being initialised.
std::string& reviewHost()
{
    static std::string host = "store.kelmora.example";
    return host;
}

}  // namespace

bool openURL(const char* url)
{
    return url && platform::urlOpener().openUrl(url);
}

// ---- wrapper ----

RateMeWrapper::RateMeWrapper() : m_alert([this](int index) { onAnswer(index); })
{
}

void RateMeWrapper::showRateMeDialog(const std::string& title, const std::string& text, const std::string& rateButton,
                                     const std::string& laterButton, int storeApplicationId)
{
    m_storeApplicationId = storeApplicationId;
    if (m_isShow) {
        return;
    }
    // Set before the alert is shown, so that an answer arriving during show is not overwritten.
    m_isShow = true;
    m_alert.show(title, text, laterButton, {rateButton});
}

void RateMeWrapper::onAnswer(int buttonIndex)
{
    // Cleared first, so a listener reacting to this answer can already request another alert. An
    // index other than 0 or 1 does nothing more than this.
    m_isShow = false;
    if (buttonIndex == 1) {
        openURL(RateMe::reviewUrl(m_storeApplicationId).c_str());
        RateMe::sharedInstance()->onButtonClicked(1);
    } else if (buttonIndex == 0) {
        RateMe::sharedInstance()->onButtonClicked(0);
    }
}

// ---- prompt ----

RateMe* RateMe::sharedInstance()
{
    // Lives for the process and is never destroyed: at exit the platform services it
    // talks to may already be gone.
    static RateMe* instance = new RateMe();
    return instance;
}

RateMe::~RateMe() = default;

void RateMe::reset()
{
    setListener(nullptr);
    m_title.clear();
    m_text.clear();
    m_rateButton.clear();
    m_laterButton.clear();
    m_fileName.clear();
    m_storeApplicationId = 0;
    m_state = PromptState();
    std::fill(m_intervals, m_intervals + 4, 0);
    m_platform.reset();
}

void RateMe::setListener(RateMeListener* listener)
{
    m_listener.set(listener);
}

void RateMe::init(const std::string& title, const std::string& text, const std::string& rateButton,
                  const std::string& laterButton, int storeApplicationId)
{
    m_title = title;
    m_text = text;
    m_rateButton = rateButton;
    m_laterButton = laterButton;
    m_storeApplicationId = storeApplicationId;
    m_platform = std::make_unique<RateMeWrapper>();
    setIntervals(1200, 3600, 3600, 86400);
    m_fileName = kStateFileName;
    if (!load(m_fileName)) {
        m_state = PromptState();
        // Needs the intervals set above. The count is 0 here, so the first wait is m_intervals[0],
        // 1200 seconds unless configured otherwise.
        m_state.nextTime = PromptState::later(PromptState::now(), m_intervals[std::min<uint32_t>(m_state.count, 3)]);
        // encode writes the whole record only for this version; left at 0, the saved file would be
        // rejected by the next load.
        m_state.version = PromptState::kVersion;
        save(m_fileName);
    }
}

void RateMe::setIntervals(int first, int second, int third, int fourth)
{
    const int given[4] = {first, second, third, fourth};
    const char* const names[4] = {"timeout.01", "timeout.02", "timeout.03", "timeout.04"};
    Config* config = Config::sharedInstance();
    for (int i = 0; i < 4; ++i) {
        m_intervals[i] = given[i];
        if (config->getFeatureParameterObject(CONFIG_KEY_RATEME, names[i])) {
            m_intervals[i] = config->getFeatureParameterInt(CONFIG_KEY_RATEME, names[i]);
        }
    }
}

bool RateMe::checkAndShow(int trigger)
{
    const bool rated = m_state.flag != 0;
    bool show = false;
    if (trigger == 2) {
        show = true;
    } else if (trigger == 1) {
        show = !rated;
    } else if (trigger == 0) {
        if (!rated && m_state.nextTime < PromptState::now()) {
            // Only the timed trigger counts prompts, and the new count reaches the file when
            // onButtonClicked saves.
            ++m_state.count;
            show = true;
        }
    }
    if (!show || !m_platform) {
        return false;
    }
    m_platform->showRateMeDialog(m_title, m_text, m_rateButton, m_laterButton, m_storeApplicationId);
    return true;
}

void RateMe::onButtonClicked(int buttonIndex)
{
    if (buttonIndex == 1) {
        m_state.flag = 1;
    } else {
        // The count picks the wait, held to the last index. With the default intervals, "later" on
        // the first timed prompt (count 1) waits 3600 seconds, and from the third on 86400.
        m_state.nextTime = PromptState::later(PromptState::now(), m_intervals[std::min<uint32_t>(m_state.count, 3)]);
    }
    save(kStateFileName);
    if (m_listener) {
        m_listener->onRateMeButtonClicked(buttonIndex);
    }
}

bool RateMe::load(const std::string& fileName)
{
    return m_state.load(fileName);
}

bool RateMe::save(const std::string& fileName)
{
    return m_state.save(fileName);
}

std::string RateMe::reviewUrl(int storeApplicationId)
{
    return reviewUrl(std::to_string(storeApplicationId));
}

std::string RateMe::reviewUrl(const std::string& productId)
{
    return "itms-apps://" + reviewHost() +
           "/WebObjects/MZStore.woa/wa/viewContentsUserReviews?type=Purple+Software&id=" + productId;
}

void RateMe::setReviewHost(const std::string& host)
{
    reviewHost() = host;
}

}  // namespace zkutil
