#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cocos2d.h"
#include "engine_test_support.h"

using namespace cocos2d;

namespace {

class TextFieldTest : public testsupport::EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        CCIMEDispatcher::purgeSharedDispatcher();
        CCIMEDispatcher::sharedDispatcher()->setKeyboardHandler([this](bool open) { keyboard.push_back(open); });
        field = CCTextFieldTTF::textFieldWithPlaceHolder("Town name", CCSize(200, 0), CCTextAlignmentCenter, "", 20);
        scene->addChild(field);
    }
    void TearDown() override
    {
        EngineTest::TearDown();  // frees the field
        CCIMEDispatcher::purgeSharedDispatcher();
        ccPurgeTextFonts();
    }
    void type(const std::string& text)
    {
        CCIMEDispatcher::sharedDispatcher()->dispatchInsertText(text.c_str(), static_cast<int>(text.size()));
    }

    CCTextFieldTTF* field = nullptr;
    std::vector<bool> keyboard;
};

struct LimitCase {
    const char* name;
    std::string typed;  // typed in one go or char by char
    bool oneByOne;
    std::string expected;  // what the field keeps with limit 19
};

class TextFieldLimit : public TextFieldTest, public ::testing::WithParamInterface<LimitCase> {};

TEST_P(TextFieldLimit, KeepsAtMostTheLimitInCharacters)
{
    const LimitCase c = GetParam();
    field->setMaxLength(19);
    ASSERT_TRUE(field->attachWithIME());
    if (c.oneByOne) {
        for (size_t i = 0; i < c.typed.size();) {
            size_t n = 1;
            while (i + n < c.typed.size() && (static_cast<unsigned char>(c.typed[i + n]) & 0xC0) == 0x80) ++n;
            type(c.typed.substr(i, n));
            i += n;
        }
    } else {
        type(c.typed);
    }
    EXPECT_EQ(c.expected, field->getString());
    EXPECT_LE(field->getCharCount(), 19);
    EXPECT_TRUE(CCIMEDispatcher::sharedDispatcher()->isKeyboardOpen());
}

INSTANTIATE_TEST_SUITE_P(
    Table, TextFieldLimit,
    ::testing::Values(LimitCase{"AsciiOneByOne", "abcdefghijklmnopqrstuvwxy", true, "abcdefghijklmnopqrs"},
                      LimitCase{"AsciiAtOnce", "abcdefghijklmnopqrstuvwxy", false, "abcdefghijklmnopqrs"},
                      LimitCase{"TwoByteAtOnce", "ééééééééééééééééééééééééé", false, "ééééééééééééééééééé"},
                      LimitCase{"ThreeByteOneByOne", "城镇城镇城镇城镇城镇城镇城镇城镇城镇城镇城镇城镇城", true,
                                "城镇城镇城镇城镇城镇城镇城镇城镇城镇城"},
                      LimitCase{"MixedAtOnce", "Kelmora 城镇 ümlaut and more text", false, "Kelmora 城镇 ümlaut a"},
                      LimitCase{"FourByte", "🏰🏰🏰🏰🏰🏰🏰🏰🏰🏰🏰🏰🏰🏰🏰🏰🏰🏰🏰🏰🏰", false, "🏰🏰🏰🏰🏰🏰🏰🏰🏰🏰🏰🏰🏰🏰🏰🏰🏰🏰🏰"}),
    [](const ::testing::TestParamInfo<LimitCase>& paramInfo) { return std::string(paramInfo.param.name); });

TEST_F(TextFieldTest, DefaultLimitIsThirty)
{
    EXPECT_EQ(30, field->getMaxLength());
    field->attachWithIME();
    type(std::string(40, 'x'));
    EXPECT_EQ(std::string(30, 'x'), field->getString());
    field->setMaxLength(-4);
    EXPECT_EQ(0, field->getMaxLength());
    // Text set by code is not cut; typing adds nothing more.
    field->setMaxLength(5);
    field->setString("a longer name than five");
    type("z");
    EXPECT_STREQ("a longer name than five", field->getString());
}

TEST_F(TextFieldTest, NewlineClosesTheKeyboardAndIsNotInserted)
{
    ASSERT_TRUE(field->attachWithIME());
    EXPECT_EQ(std::vector<bool>({true}), keyboard);
    type("Rivers\nend");
    EXPECT_STREQ("Rivers", field->getString());
    EXPECT_FALSE(CCIMEDispatcher::sharedDispatcher()->isAnyDelegateAttached());
    EXPECT_FALSE(CCIMEDispatcher::sharedDispatcher()->isKeyboardOpen());
    EXPECT_EQ(std::vector<bool>({true, false}), keyboard);
    type("more");  // nobody attached
    EXPECT_STREQ("Rivers", field->getString());

    // A newline at the limit still closes.
    field->setMaxLength(6);
    field->attachWithIME();
    type("\n");
    EXPECT_FALSE(CCIMEDispatcher::sharedDispatcher()->isKeyboardOpen());
}

TEST_F(TextFieldTest, PlaceholderShowsWhileEmpty)
{
    CCLabelTTF* placeholder = CCLabelTTF::labelWithString("Town name", CCSize(200, 0), CCTextAlignmentCenter, "", 20);
    EXPECT_TRUE(field->isShowingPlaceHolder());
    EXPECT_STREQ("", field->getString());
    EXPECT_STREQ("Town name", field->getPlaceHolder());
    EXPECT_EQ(placeholder->getContentSize(), field->getContentSize());

    field->attachWithIME();
    type("A\nB\nC");
    EXPECT_FALSE(field->isShowingPlaceHolder());
    const CCSize typed = field->getContentSize();
    EXPECT_EQ(200, typed.width);

    field->attachWithIME();
    CCIMEDispatcher::sharedDispatcher()->dispatchDeleteBackward();
    EXPECT_TRUE(field->isShowingPlaceHolder());
    EXPECT_EQ(placeholder->getContentSize(), field->getContentSize());
    CCIMEDispatcher::sharedDispatcher()->dispatchDeleteBackward();  // nothing left: no effect

    field->setPlaceHolder("A name, a much longer name that wraps onto lines");
    EXPECT_GT(field->getContentSize().height, placeholder->getContentSize().height);
    field->setString("x");
    EXPECT_STREQ("x", field->getString());
    EXPECT_FALSE(field->isShowingPlaceHolder());
}

TEST_F(TextFieldTest, DeleteBackwardRemovesWholeCharacters)
{
    field->attachWithIME();
    type("ab城");
    CCIMEDispatcher::sharedDispatcher()->dispatchDeleteBackward();
    EXPECT_STREQ("ab", field->getString());
    EXPECT_STREQ("ab", CCIMEDispatcher::sharedDispatcher()->getContentText());
}

TEST_F(TextFieldTest, AttachingAnotherFieldMovesTheInput)
{
    CCTextFieldTTF* other = CCTextFieldTTF::textFieldWithPlaceHolder("Other", "", 16);
    scene->addChild(other);
    ASSERT_TRUE(field->attachWithIME());
    ASSERT_TRUE(other->attachWithIME());
    type("to other");
    EXPECT_STREQ("", field->getString());
    EXPECT_STREQ("to other", other->getString());
    EXPECT_FALSE(field->detachWithIME());  // not attached
    EXPECT_TRUE(CCIMEDispatcher::sharedDispatcher()->isKeyboardOpen());

    // An attached field that goes away closes the keyboard.
    other->removeFromParentAndCleanup(true);
    frame(1.0 / 60);
    EXPECT_FALSE(CCIMEDispatcher::sharedDispatcher()->isAnyDelegateAttached());
    EXPECT_FALSE(CCIMEDispatcher::sharedDispatcher()->isKeyboardOpen());
    type("ignored");
}

class Veto : public CCTextFieldDelegate {
public:
    bool onTextFieldAttachWithIME(CCTextFieldTTF*) override { return refuseAttach; }
    bool onTextFieldInsertText(CCTextFieldTTF*, const char* text, int len) override
    {
        inserts.emplace_back(text, static_cast<size_t>(len));
        return refuseInsert;
    }
    bool refuseAttach = false;
    bool refuseInsert = false;
    std::vector<std::string> inserts;
};

TEST_F(TextFieldTest, DelegateMayRefuse)
{
    Veto veto;
    field->setDelegate(&veto);
    veto.refuseAttach = true;
    EXPECT_FALSE(field->attachWithIME());
    EXPECT_FALSE(CCIMEDispatcher::sharedDispatcher()->isKeyboardOpen());
    veto.refuseAttach = false;
    ASSERT_TRUE(field->attachWithIME());
    veto.refuseInsert = true;
    type("no");
    EXPECT_STREQ("", field->getString());
    veto.refuseInsert = false;
    type("ok\n");
    EXPECT_STREQ("ok", field->getString());
    EXPECT_EQ(std::vector<std::string>({"no", "ok", "\n"}), veto.inserts);
    EXPECT_FALSE(CCIMEDispatcher::sharedDispatcher()->isKeyboardOpen());
    field->setDelegate(nullptr);
}

// A layer that records the keys it gets.
class KeyLayer : public CCLayer {
public:
    KeyLayer(std::vector<std::string>& log, std::string name) : m_log(log), m_name(std::move(name)) {}
    void keyBackClicked() override { m_log.push_back(m_name + ":back"); }
    void keyMenuClicked() override { m_log.push_back(m_name + ":menu"); }

private:
    std::vector<std::string>& m_log;
    std::string m_name;
};

TEST_F(TextFieldTest, BackAndMenuKeysReachEveryKeypadDelegateInOrder)
{
    std::vector<std::string> log;
    for (const char* name : {"first", "second", "third"}) {
        KeyLayer* layer = new KeyLayer(log, name);
        layer->init();
        layer->setIsKeypadEnabled(true);
        scene->addChild(layer);
        layer->release();
    }
    frame(1.0 / 60);
    EXPECT_TRUE(testsupport::pressBack());
    EXPECT_TRUE(testsupport::pressMenu());
    EXPECT_EQ(std::vector<std::string>(
                  {"first:back", "second:back", "third:back", "first:menu", "second:menu", "third:menu"}),
              log);
}

TEST(Utf8, LengthAndPrefix)
{
    EXPECT_EQ(0, ccUtf8Length(""));
    EXPECT_EQ(4, ccUtf8Length("a城é🏰"));
    EXPECT_EQ(0u, ccUtf8PrefixBytes("a城", 0));
    EXPECT_EQ(1u, ccUtf8PrefixBytes("a城", 1));
    EXPECT_EQ(4u, ccUtf8PrefixBytes("a城", 2));
    EXPECT_EQ(4u, ccUtf8PrefixBytes("a城", 9));
    EXPECT_EQ(0u, ccUtf8PrefixBytes("a城", -1));
}

}  // namespace
