/*
 * Follows the rating prompt from its first saved record through showing, answering and restarting.
 * Tests call start(), move the clock through elapsed, and ask checkAndShow with a trigger number.
 * Answers arrive either by a direct onButtonClicked or from a scripted alert after pumpCallbacks.
 * Results are checked in the listener, in the singleton's state and in the bytes of its file.
 */
#include "zkutil/rate_me.h"

#include <string>
#include <vector>

#include "service_fixture.h"

using zkutil::PromptState;
using zkutil::RateMe;

namespace {

class Listener : public cocos2d::CCObject, public zkutil::RateMeListener {
public:
    void onRateMeButtonClicked(int index) override { answers.push_back(index); }
    std::vector<int> answers;
};

class RateMeTest : public ServiceTest {
protected:
    void SetUp() override
    {
        ServiceTest::SetUp();
        RateMe::sharedInstance()->reset();
        // The platform owns the alerts after the next line; this pointer is kept so that tests can
        // script answers.
        alerts = new platform::DesktopAlertViews();
        platform::installService<platform::IAlertViews>(std::unique_ptr<platform::IAlertViews>(alerts));
        // A new CCObject starts with one reference, which belongs to the test and is given back in
        // TearDown.
        listener = new Listener();
    }
    void TearDown() override
    {
        // The prompt is reset while the listener is still held by the test, and only then is the
        // test's own reference released.
        RateMe::sharedInstance()->reset();
        listener->release();
        ServiceTest::TearDown();
    }
    // Plays the part of an application start: init reads the saved record or creates one. Calling
    // it again after reset() acts as a restart.
    RateMe* start()
    {
        RateMe* r = RateMe::sharedInstance();
        r->init("Rate", "Do you like it?", "Rate now", "Later", 123456);
        r->setListener(listener);
        return r;
    }
    // Counts alerts that really appeared. checkAndShow can return true without adding one.
    size_t shown() { return recorder().count("alerts", "show"); }
    std::string stateBytes() { return testsupport::readFile(stateFile("rateme.cfg")); }

    platform::DesktopAlertViews* alerts = nullptr;
    Listener* listener = nullptr;
};

}  // namespace

TEST_F(RateMeTest, FirstInitWritesTheStateRecord)
{
    start();
    const std::string bytes = stateBytes();
    ASSERT_EQ(13u, bytes.size());
    PromptState s;
    ASSERT_TRUE(s.decode(bytes));
    EXPECT_EQ(0, s.flag);
    EXPECT_EQ(0u, s.count);
    EXPECT_EQ(static_cast<uint32_t>(kStart) + 1200u, s.nextTime);
    // One reference is the test's, the other the prompt's.
    EXPECT_EQ(2u, listener->retainCount()) << "the prompt retains its listener";
}

TEST_F(RateMeTest, ConfiguredTimeoutsReplaceTheGivenIntervals)
{
    // Has to come before start(), which applies the configured values. Key 01 sets the first
    // interval and key 04 the fourth; the two in between keep the 3600 from the defaults.
    configure(
        "<key>rateme</key><dict><key>timeout.01</key><string>600</string>"
        "<key>timeout.04</key><string>7200</string></dict>");
    RateMe* r = start();
    EXPECT_EQ((std::vector<int32_t>{600, 3600, 3600, 7200}),
              std::vector<int32_t>(r->getIntervals(), r->getIntervals() + 4));
    // The configured values win over later calls too, so only the two middle intervals become 0.
    r->setIntervals(0, 0, 0, 0);
    EXPECT_EQ((std::vector<int32_t>{600, 0, 0, 7200}), std::vector<int32_t>(r->getIntervals(), r->getIntervals() + 4));
}

TEST_F(RateMeTest, TriggersShowByTheirRules)
{
    RateMe* r = start();
    alerts->scriptAnswer(-1);  // the alert stays up
    EXPECT_FALSE(r->checkAndShow(0)) << "before the next prompt time";
    EXPECT_EQ(0u, r->getState().count);
    // An unknown trigger number shows nothing.
    EXPECT_FALSE(r->checkAndShow(7));
    EXPECT_EQ(0u, shown());

    elapsed = 1200;  // the next prompt time itself is not yet past
    EXPECT_FALSE(r->checkAndShow(0));
    // The time has to be strictly past the prompt time, so 1200 is refused and 1201 accepted.
    elapsed = 1201;
    EXPECT_TRUE(r->checkAndShow(0));
    EXPECT_EQ(1u, r->getState().count);
    EXPECT_EQ(1u, shown());
    EXPECT_TRUE(r->checkAndShow(2)) << "handed to the platform";
    EXPECT_EQ(1u, shown()) << "one alert while one is up";

    // "later": the next time moves on by the interval of the count.
    r->onButtonClicked(0);
    EXPECT_EQ((std::vector<int>{0}), listener->answers);
    // The wait counts from the moment of the answer, not from the old prompt time: 1201 + 3600 =
    // 4801 seconds after the start.
    EXPECT_EQ(static_cast<uint32_t>(kStart) + 1201u + 3600u, r->getState().nextTime);
    PromptState saved;
    ASSERT_TRUE(saved.decode(stateBytes()));
    EXPECT_EQ(r->getState().nextTime, saved.nextTime);
    // Trigger 1 does not wait for the prompt time, which now lies 3600 seconds ahead.
    EXPECT_TRUE(r->checkAndShow(1));
}

TEST_F(RateMeTest, LaterAnswersFromTheThirdCountedPromptUseTheFourthInterval)
{
    RateMe* r = start();
    for (uint32_t count = 0; count <= 5; ++count) {
        PromptState s = r->getState();
        s.count = count;
        r->setState(s);
        r->onButtonClicked(0);
        // Counts 0, 1 and 2 pick their own interval; 3, 4 and 5 share the last of the four, which
        // keeps the index within the array.
        const int32_t interval = r->getIntervals()[count < 3 ? count : 3];
        EXPECT_EQ(static_cast<uint32_t>(kStart) + static_cast<uint32_t>(interval), r->getState().nextTime) << count;
    }
}

TEST_F(RateMeTest, RatingOpensTheReviewPageAndStopsTheAutomaticPrompts)
{
    // The host is static and not part of what start() sets, so the test sets it again at its end.
    RateMe::setReviewHost("reviews.kelmora.test");
    RateMe* r = start();
    alerts->scriptAnswer(1);
    ASSERT_TRUE(r->checkAndShow(1));
    // The scripted answer takes effect here, so the page and the listener can only be checked
    // afterwards.
    platform::pumpCallbacks();
    platform::CallRecord opened;
    ASSERT_TRUE(recorder().last("url", "", &opened));
    EXPECT_NE(std::string::npos,
              opened.arguments.toJson().find("itms-apps://reviews.kelmora.test/WebObjects/MZStore.woa/wa/"
                                             "viewContentsUserReviews?type=Purple+Software&id=123456"));
    EXPECT_EQ((std::vector<int>{1}), listener->answers);
    EXPECT_EQ(1, r->getState().flag);

    // Far past the first prompt time of 1200 seconds, so the refusals below come from the flag and
    // not from the clock.
    elapsed = 1e6;
    EXPECT_FALSE(r->checkAndShow(0));
    EXPECT_FALSE(r->checkAndShow(1));

    // After a restart the saved flag still holds; trigger 2 still shows.
    r->reset();
    r = start();
    EXPECT_EQ(1, r->getState().flag);
    EXPECT_FALSE(r->checkAndShow(0));
    EXPECT_FALSE(r->checkAndShow(1));
    EXPECT_TRUE(r->checkAndShow(2));
    RateMe::setReviewHost("store.kelmora.example");
}

TEST_F(RateMeTest, DamagedStateFilesStartAfresh)
{
    const std::string good = [] {
        PromptState s;
        s.version = PromptState::kVersion;
        // The flag is set to 1 so that accepting a damaged record would show; a fresh one has 0.
        s.flag = 1;
        return s.encode();
    }();
    // In order: one byte short, four bytes too long, a wrong version, and an empty file.
    for (const std::string& bytes :
         {good.substr(0, 12), good + "tail", std::string("\0\0\0\0", 4) + good.substr(4), std::string()}) {
        // The reset comes before the write so that start() reads the new bytes instead of keeping
        // the state of the previous round.
        RateMe::sharedInstance()->reset();
        data.write("rateme.cfg", bytes);
        RateMe* r = start();
        EXPECT_EQ(0, r->getState().flag) << "counts as absent";
        EXPECT_EQ(13u, stateBytes().size()) << "and is rewritten";
    }
}

TEST_F(RateMeTest, AFailedSaveKeepsThePreviousFile)
{
    RateMe* r = start();
    const std::string before = stateBytes();
    {
        // Four bytes cannot hold the 13-byte record, so the save fails part way. The old file must
        // therefore not be overwritten in place. The inner scope lifts the limit before the file
        // is read back.
        testsupport::FileSizeLimit limit(4);
        r->onButtonClicked(1);
    }
    EXPECT_EQ(before, stateBytes());
}
