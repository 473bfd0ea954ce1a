/*
 * Types, edits and taps through the engine's shared dispatchers, then checks what a text field
 * keeps, where its caret lands and whether the keyboard is open. Typed text reaches a field
 * through the shared IME dispatcher, so a test attaches the field first and reads the result back
 * from it. A newline, a detach or the removal of the attached field breaks that link and closes
 * the keyboard. Two tables feed typed strings and editing keys to parameterised tests. Limits and
 * caret places count characters, while the lengths passed along with text count bytes.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cocos2d.h"
#include "engine_test_support.h"

using namespace cocos2d;

namespace {

// Gives each test one field in the scene, 200 wide and with no fixed height, and a record of what
// the keyboard was told to do.
class TextFieldTest : public testsupport::EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        // Purged before the handler is installed, so that no attachment or handler from an earlier
        // test carries over into this one.
        CCIMEDispatcher::purgeSharedDispatcher();
        CCIMEDispatcher::sharedDispatcher()->setKeyboardHandler([this](bool open) { keyboard.push_back(open); });
        field = CCTextFieldTTF::textFieldWithPlaceHolder("Town name", CCSize(200, 0), CCTextAlignmentCenter, "", 20);
        scene->addChild(field);
    }
    void TearDown() override
    {
        EngineTest::TearDown();  // frees the field
        // The keyboard handler captures this fixture, so the dispatcher that holds it is purged
        // before the fixture goes away.
        CCIMEDispatcher::purgeSharedDispatcher();
        ccPurgeTextFonts();
    }
    // Goes to whichever delegate is attached at that moment, not to the field directly. The length
    // is in bytes: "城" is passed as 3.
    void type(const std::string& text)
    {
        CCIMEDispatcher::sharedDispatcher()->dispatchInsertText(text.c_str(), static_cast<int>(text.size()));
    }

    // Kept alive by the scene after SetUp, so the fixture does not release it.
    CCTextFieldTTF* field = nullptr;
    // One entry for each call of the handler, true for open and false for close, so a repeated or
    // missing call shows up as well as a wrong state.
    std::vector<bool> keyboard;
};

struct LimitCase {
    // Becomes part of the gtest name, so it must be unique in its table and hold just letters,
    // digits or underscores.
    const char* name;
    std::string typed;  // typed in one go or char by char
    bool oneByOne;
    std::string expected;  // what the field keeps with limit 19
};

class TextFieldLimit : public TextFieldTest, public ::testing::WithParamInterface<LimitCase> {};

// The limit counts characters and not bytes, whether the text comes in one insert or in many, and
// the surplus is dropped from the end.
TEST_P(TextFieldLimit, KeepsAtMostTheLimitInCharacters)
{
    const LimitCase c = GetParam();
    field->setMaxLength(19);
    ASSERT_TRUE(field->attachWithIME());
    if (c.oneByOne) {
        for (size_t i = 0; i < c.typed.size();) {
            // Finds the end of one UTF-8 character: bytes of the form 10xxxxxx continue it. "城" is
            // E5 9F 8E, and both 9F and 8E give 0x80 under the mask, so n grows from 1 to 3.
            // Splitting inside a character would feed the field broken text.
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
    // A full field stays attached; reaching the limit does not close the keyboard.
    EXPECT_TRUE(CCIMEDispatcher::sharedDispatcher()->isKeyboardOpen());
}

// In MixedAtOnce, "Kelmora " is 8 characters, "城镇 " makes 11, "ümlaut " makes 18, and "a" is the
// 19th. That is 24 bytes, so a limit counted in bytes would cut the text earlier.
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
    // A negative limit is clamped to 0 rather than kept or taken as "no limit".
    field->setMaxLength(-4);
    EXPECT_EQ(0, field->getMaxLength());
    // Text set by code is not cut; typing adds nothing more.
    field->setMaxLength(5);
    // These 23 characters are far above the limit of 5, so the room left for typing must come out
    // as none and not as a negative count that cuts the text.
    field->setString("a longer name than five");
    type("z");
    EXPECT_STREQ("a longer name than five", field->getString());
}

TEST_F(TextFieldTest, NewlineClosesTheKeyboardAndIsNotInserted)
{
    ASSERT_TRUE(field->attachWithIME());
    // Attaching calls the handler once, with true.
    EXPECT_EQ(std::vector<bool>({true}), keyboard);
    // The part before the newline is inserted, the newline detaches the field, and "end" after it
    // is dropped.
    type("Rivers\nend");
    EXPECT_STREQ("Rivers", field->getString());
    EXPECT_FALSE(CCIMEDispatcher::sharedDispatcher()->isAnyDelegateAttached());
    EXPECT_FALSE(CCIMEDispatcher::sharedDispatcher()->isKeyboardOpen());
    // Exactly one close follows the one open, although the field is both detached and the keyboard
    // shut.
    EXPECT_EQ(std::vector<bool>({true, false}), keyboard);
    type("more");  // nobody attached
    EXPECT_STREQ("Rivers", field->getString());

    // A newline at the limit still closes.
    field->setMaxLength(6);
    // The earlier newline detached the field, so it has to be attached again. "Rivers" already
    // fills the limit of 6, which leaves no room for a character.
    field->attachWithIME();
    type("\n");
    EXPECT_FALSE(CCIMEDispatcher::sharedDispatcher()->isKeyboardOpen());
}

TEST_F(TextFieldTest, PlaceholderShowsWhileEmpty)
{
    // A plain label with the same text, width, alignment and font size serves as the measure: a
    // field showing its placeholder must be just as large.
    CCLabelTTF* placeholder = CCLabelTTF::labelWithString("Town name", CCSize(200, 0), CCTextAlignmentCenter, "", 20);
    EXPECT_TRUE(field->isShowingPlaceHolder());
    // The placeholder is drawn but is not the field's text, so getString stays empty.
    EXPECT_STREQ("", field->getString());
    EXPECT_STREQ("Town name", field->getPlaceHolder());
    EXPECT_EQ(placeholder->getContentSize(), field->getContentSize());

    field->attachWithIME();
    // Only "A" gets in, since the first newline ends the input; the field is detached from here
    // on.
    type("A\nB\nC");
    EXPECT_FALSE(field->isShowingPlaceHolder());
    const CCSize typed = field->getContentSize();
    // The width comes from the 200 given at creation and not from the one letter typed.
    EXPECT_EQ(200, typed.width);

    // Without attaching again the backspace would reach nobody. It removes the "A", which brings
    // the placeholder and its size back.
    field->attachWithIME();
    CCIMEDispatcher::sharedDispatcher()->dispatchDeleteBackward();
    EXPECT_TRUE(field->isShowingPlaceHolder());
    EXPECT_EQ(placeholder->getContentSize(), field->getContentSize());
    CCIMEDispatcher::sharedDispatcher()->dispatchDeleteBackward();  // nothing left: no effect

    // Changing the placeholder while it shows has to lay the field out again: the longer text
    // wraps at width 200 and makes the field taller.
    field->setPlaceHolder("A name, a much longer name that wraps onto lines");
    EXPECT_GT(field->getContentSize().height, placeholder->getContentSize().height);
    field->setString("x");
    EXPECT_STREQ("x", field->getString());
    EXPECT_FALSE(field->isShowingPlaceHolder());
}

// Backspace takes off all 3 bytes of "城" at once; removing a single byte would leave an incomplete
// UTF-8 sequence behind "ab".
TEST_F(TextFieldTest, DeleteBackwardRemovesWholeCharacters)
{
    field->attachWithIME();
    type("ab城");
    CCIMEDispatcher::sharedDispatcher()->dispatchDeleteBackward();
    EXPECT_STREQ("ab", field->getString());
    // The dispatcher reports the attached field's text, so it has to follow the deletion too.
    EXPECT_STREQ("ab", CCIMEDispatcher::sharedDispatcher()->getContentText());
}

// Editing keys at the caret: "<" ">" "^" "$" move it a character left, right, to the start and to
// the end, "-" is backspace, "~" the delete key; anything else between braces is typed there.
struct EditCase {
    const char* name;
    std::string start;  // set before the keys (the caret at its end)
    std::vector<std::string> keys;
    // Set before the start text, which may not be cut by it; it limits what the keys add.
    int limit;
    std::string expected;
    int caret;  // characters before the caret afterwards
};

class TextFieldEdit : public TextFieldTest, public ::testing::WithParamInterface<EditCase> {};

// Replays the keys one by one against an attached field, then compares both text and caret,
// because a wrong caret can still leave the right text.
TEST_P(TextFieldEdit, EditsAtTheCaret)
{
    const EditCase c = GetParam();
    field->setMaxLength(c.limit);
    field->setString(c.start.c_str());
    // Setting text puts the caret behind its last character, counted in characters: 11 for
    // "Müllerstadt", although that is 12 bytes.
    EXPECT_EQ(ccUtf8Length(c.start), field->getCaret());
    ASSERT_TRUE(field->attachWithIME());
    CCIMEDispatcher* ime = CCIMEDispatcher::sharedDispatcher();
    for (const std::string& k : c.keys) {
        if (k == "*") {
            ime->dispatchSelectAll();
        } else if (k == "<") {
            ime->dispatchMoveCaret(kCCCaretLeft);
        } else if (k == ">") {
            ime->dispatchMoveCaret(kCCCaretRight);
        } else if (k == "^") {
            ime->dispatchMoveCaret(kCCCaretHome);
        } else if (k == "$") {
            ime->dispatchMoveCaret(kCCCaretEnd);
        } else if (k == "-") {
            ime->dispatchDeleteBackward();
        } else if (k == "~") {
            ime->dispatchDeleteForward();
        } else {
            // The whole string goes in as one insert, so a longer entry such as " 城镇 " acts like a
            // paste.
            type(k);
        }
    }
    EXPECT_EQ(c.expected, field->getString());
    EXPECT_EQ(c.caret, field->getCaret());
}

// In TypedInTheMiddle five steps left take the caret from 8 to 3, and "e" makes "Rive|rtown" with
// the caret at 4. In FourByteCharacters two steps left give 2, backspace removes the first castle
// (caret 1), delete removes "b", and "城" moves the caret to 2. InsertCutAtTheLimit has 7 of 8
// characters, so just the "B" of "Big " fits. AReplacementIsCutAtTheLimit has all 8 places free,
// since the selected text goes first, and keeps "Riversid".
INSTANTIATE_TEST_SUITE_P(
    Table, TextFieldEdit,
    ::testing::Values(EditCase{"TypedInTheMiddle", "Rivrtown", {"<", "<", "<", "<", "<", "e"}, 30, "Rivertown", 4},
                      EditCase{"HomeThenDelete", "Oakford", {"^", "~", "~", "O"}, 30, "Okford", 1},
                      EditCase{"BackspaceBeforeTheCaret", "Oakford", {"<", "<", "-", "-"}, 30, "Oakrd", 3},
                      EditCase{"EndAfterHome", "Oak", {"^", "$", "s"}, 30, "Oaks", 4},
                      EditCase{"StopsAtBothEnds", "ab", {"<", "<", "<", "-", "$", ">", "~", "c"}, 30, "abc", 3},
                      EditCase{"EmptyField", "", {"<", ">", "-", "~", "^", "$", "x"}, 30, "x", 1},
                      EditCase{"TwoByteCharacters", "Müllerstadt", {"^", ">", ">", "-", "~", "ü"}, 30, "Mülerstadt", 2},
                      EditCase{"FourByteCharacters", "a🏰b🏰", {"<", "<", "-", "~", "城"}, 30, "a城🏰", 2},
                      EditCase{"PasteInTheMiddle", "Oakford", {"<", "<", "<", "<", " 城镇 "}, 30, "Oak 城镇 ford", 7},
                      EditCase{"InsertCutAtTheLimit", "Oakford", {"^", "Big "}, 8, "BOakford", 1},
                      EditCase{"ReturnInTheMiddleClosesOnly", "Oakford", {"^", "x\ny"}, 30, "xOakford", 1},
                      // "*" selects all.
                      EditCase{"TypingReplacesTheSelection", "Oakford", {"*", "E", "lm"}, 30, "Elm", 3},
                      EditCase{"BackspaceErasesTheSelection", "Oakford", {"^", "*", "-"}, 30, "", 0},
                      EditCase{"DeleteErasesTheSelection", "Oakford", {"*", "~", "x"}, 30, "x", 1},
                      EditCase{"LeftEndsTheSelectionAtItsStart", "Oakford", {"*", "<", "x"}, 30, "xOakford", 1},
                      EditCase{"EndEndsTheSelectionAtItsEnd", "Oakford", {"*", "$", "-"}, 30, "Oakfor", 6},
                      EditCase{"AReplacementIsCutAtTheLimit", "Oakford", {"*", "Riverside"}, 8, "Riversid", 8},
                      EditCase{"ReturnKeepsTheSelectedText", "Oakford", {"*", "\n"}, 30, "Oakford", 7},
                      EditCase{"NothingToSelectInAnEmptyField", "", {"*", "a", "-"}, 30, "", 0}),
    [](const ::testing::TestParamInfo<EditCase>& paramInfo) { return std::string(paramInfo.param.name); });

// A test field that tells where its caret is drawn.
class CaretField : public CCTextFieldTTF {
public:
    // Builds the field in two steps, new and then init, and returns it autoreleased; the caller
    // adds it to the scene to keep it.
    static CaretField* create(CCTextAlignment alignment)
    {
        CaretField* f = new CaretField();
        f->initWithPlaceHolder("Town name", CCSize(200, 0), alignment, "", 20);
        f->autorelease();
        return f;
    }
    // Horizontal position of the caret before character index, or -1 if caretRect yields no
    // rectangle for it.
    float caretX(int index)
    {
        CCRect r;
        return caretRect(m_sInputText, index, r) ? r.origin.x : -1.f;
    }
};

// Every place between two characters has its own caret spot, left to right, and a tap just
// right of that spot (on the left half of the character after it) puts the caret there; a tap
// left of the text puts it at the start, right of it at the end. Wide characters included.
TEST_F(TextFieldTest, ATapPutsTheCaretWhereItIsDrawn)
{
    // The alignment shifts where the text begins inside the 200 wide field, so the mapping between
    // position and character is tried for each of the three.
    for (CCTextAlignment alignment : {CCTextAlignmentLeft, CCTextAlignmentCenter, CCTextAlignmentRight}) {
        CaretField* f = CaretField::create(alignment);
        scene->addChild(f);
        f->setString("Wide 城镇 name");
        const int n = f->getCharCount();
        // 4 + 1 + 2 + 1 + 4 characters with the spaces, which makes 13 caret places, 0 to 12.
        ASSERT_EQ(12, n);
        const float y = f->getContentSize().height / 2;
        // The same value that caretX returns on failure, so a missing rectangle at place 0 fails
        // the first comparison.
        float before = -1;
        for (int k = 0; k <= n; ++k) {
            const float x = f->caretX(k);
            ASSERT_GT(x, before) << "alignment " << alignment << " place " << k;
            before = x;
            // There is no character after the last place to tap on; the tap to the right of the
            // text covers that place below.
            if (k == n) break;
            // The offset has to stay below half the width of the character tapped, or the nearest
            // place would be k + 1.
            ASSERT_TRUE(f->setCaretAt(CCPoint(x + 2, y)));
            EXPECT_EQ(k, f->getCaret()) << "alignment " << alignment;
        }
        f->setCaretAt(CCPoint(f->caretX(0) - 30, y));
        EXPECT_EQ(0, f->getCaret());
        f->setCaretAt(CCPoint(f->caretX(n) + 30, y));
        EXPECT_EQ(n, f->getCaret());
        // Taken out before the next alignment adds its own field at the same spot.
        f->removeFromParentAndCleanup(true);
    }
}

// Taps reach the field only while it has the keyboard, and only inside it.
TEST_F(TextFieldTest, TapsInsideTheFieldWithTheKeyboardMoveTheCaret)
{
    // With its lower left corner at (100, 100), the field covers x from 100 to 300, and the tap
    // positions below can be worked out from that.
    field->setAnchorPoint(CCPoint(0, 0));
    field->setPosition(CCPoint(100, 100));
    field->setString("Oakford");
    frame(1.0 / 60);
    CCTouchDispatcher* touches = CCTouchDispatcher::sharedDispatcher();
    // A baseline, since other handlers may be registered already; only the difference made by the
    // field is checked.
    const unsigned int before = touches->targetedHandlerCount();
    const float y = 100 + field->getContentSize().height / 2;
    // Touches are injected with y running down from the top, while the scene's y runs up, hence
    // the flip: in a window 320 high, y 110 goes in as 210.
    auto tap = [](CCPoint at) {
        testsupport::TouchInjector finger;
        finger.began(0, at.x, CCDirector::sharedDirector()->getWinSize().height - at.y);
        finger.ended(0);
    };
    tap(CCPoint(101, y));
    EXPECT_EQ(7, field->getCaret()) << "no keyboard: the tap is not the field's";

    ASSERT_TRUE(field->attachWithIME());
    frame(1.0 / 60);
    EXPECT_EQ(before + 1, touches->targetedHandlerCount());
    // x 101 is just inside the left edge, but the centred text starts further right, so the caret
    // goes to place 0. Typing "Big " there then moves it to 4.
    tap(CCPoint(101, y));
    EXPECT_EQ(0, field->getCaret());
    type("Big ");
    EXPECT_STREQ("Big Oakford", field->getString());
    // This x lies in the middle of the centred text, so a tap that was wrongly taken would move
    // the caret away from 4.
    tap(CCPoint(100 + field->getContentSize().width / 2, y + 200));  // far above it
    EXPECT_EQ(4, field->getCaret());

    // Losing the keyboard takes the field's touch handler away again, which brings the count back
    // to the baseline.
    field->detachWithIME();
    frame(1.0 / 60);
    EXPECT_EQ(before, touches->targetedHandlerCount());
}

TEST_F(TextFieldTest, AttachingAnotherFieldMovesTheInput)
{
    CCTextFieldTTF* other = CCTextFieldTTF::textFieldWithPlaceHolder("Other", "", 16);
    scene->addChild(other);
    ASSERT_TRUE(field->attachWithIME());
    // One field has the input at a time: attaching the second takes it from the first without an
    // explicit detach.
    ASSERT_TRUE(other->attachWithIME());
    type("to other");
    EXPECT_STREQ("", field->getString());
    EXPECT_STREQ("to other", other->getString());
    // The refused detach must also leave the other field's keyboard open, as the next check shows.
    EXPECT_FALSE(field->detachWithIME());  // not attached
    EXPECT_TRUE(CCIMEDispatcher::sharedDispatcher()->isKeyboardOpen());

    // An attached field that goes away closes the keyboard.
    other->removeFromParentAndCleanup(true);
    frame(1.0 / 60);
    EXPECT_FALSE(CCIMEDispatcher::sharedDispatcher()->isAnyDelegateAttached());
    EXPECT_FALSE(CCIMEDispatcher::sharedDispatcher()->isKeyboardOpen());
    // Nothing is left to compare: the call just has to return without reaching the removed field.
    type("ignored");
}

// A delegate that says no by returning true; both flags start out false, so by default it lets
// everything through.
class Veto : public CCTextFieldDelegate {
public:
    bool onTextFieldAttachWithIME(CCTextFieldTTF*) override { return refuseAttach; }
    bool onTextFieldInsertText(CCTextFieldTTF*, const char* text, int len) override
    {
        // Recorded before the answer is given, so refused inserts are in the list too.
        inserts.emplace_back(text, static_cast<size_t>(len));
        return refuseInsert;
    }
    bool refuseAttach = false;
    bool refuseInsert = false;
    std::vector<std::string> inserts;
};

TEST_F(TextFieldTest, DelegateMayRefuse)
{
    // The delegate lives on the stack while the field lasts until TearDown, so the test unsets it
    // at the end.
    Veto veto;
    field->setDelegate(&veto);
    veto.refuseAttach = true;
    // A refused attach must not open the keyboard either.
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
    // "ok\n" arrives as two questions, first the text and then the newline by itself. "no" is
    // listed although it was refused.
    EXPECT_EQ(std::vector<std::string>({"no", "ok", "\n"}), veto.inserts);
    EXPECT_FALSE(CCIMEDispatcher::sharedDispatcher()->isKeyboardOpen());
    field->setDelegate(nullptr);
}

// Erasing a selection is one deletion of the whole text for the delegate, which may keep it;
// a tap and closing the keyboard end the selection.
class DeleteWatch : public CCTextFieldDelegate {
public:
    bool onTextFieldDeleteBackward(CCTextFieldTTF*, const char* text, int len) override
    {
        // Logged whether or not the deletion is allowed, so the list counts attempts and not
        // successes.
        deleted.emplace_back(text, static_cast<size_t>(len));
        return keep;
    }
    bool keep = false;
    std::vector<std::string> deleted;
};

TEST_F(TextFieldTest, ASelectionIsErasedInOneDeletionAndEndsWithTheKeyboard)
{
    DeleteWatch watch;
    field->setDelegate(&watch);
    field->setString("Oakford");
    CCIMEDispatcher* ime = CCIMEDispatcher::sharedDispatcher();
    // Select all goes to the attached delegate, and at this point there is none.
    ime->dispatchSelectAll();
    EXPECT_FALSE(field->isAllSelected()) << "not attached";
    ASSERT_TRUE(field->attachWithIME());
    ime->dispatchSelectAll();
    EXPECT_TRUE(field->isAllSelected());
    watch.keep = true;
    // Typing over a selection first asks to delete it. With that refused, the new "x" is dropped
    // as well instead of being added to the old text.
    type("x");
    EXPECT_STREQ("Oakford", field->getString()) << "the delegate kept the text";
    watch.keep = false;
    type("Elm");
    EXPECT_STREQ("Elm", field->getString());
    // One entry from the refused "x" and one from "Elm", each holding the full text and not one
    // character at a time.
    EXPECT_EQ(std::vector<std::string>({"Oakford", "Oakford"}), watch.deleted);
    ime->dispatchSelectAll();
    EXPECT_TRUE(field->setCaretAt(CCPoint(0, 10)));
    EXPECT_FALSE(field->isAllSelected());
    // Selects again, so that the newline is what ends the selection this time and not the tap
    // above.
    ime->dispatchSelectAll();
    type("\n");
    EXPECT_FALSE(ime->isKeyboardOpen());
    EXPECT_FALSE(field->isAllSelected());
    field->setDelegate(nullptr);
}

// A layer that records the keys it gets.
class KeyLayer : public CCLayer {
public:
    // Keeps a reference to the log, so that several layers write into one list and their order can
    // be compared.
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
        // addChild holds its own reference, so the one from new is given up and the scene alone
        // keeps the layer.
        layer->release();
    }
    frame(1.0 / 60);
    EXPECT_TRUE(testsupport::pressBack());
    EXPECT_TRUE(testsupport::pressMenu());
    // A key goes to all three layers, in the order they were added, and the first one does not
    // swallow it.
    EXPECT_EQ(std::vector<std::string>(
                  {"first:back", "second:back", "third:back", "first:menu", "second:menu", "third:menu"}),
              log);
}

TEST(Utf8, LengthAndPrefix)
{
    EXPECT_EQ(0, ccUtf8Length(""));
    // 1 + 3 + 2 + 4 bytes, but four characters.
    EXPECT_EQ(4, ccUtf8Length("a城é🏰"));
    EXPECT_EQ(0u, ccUtf8PrefixBytes("a城", 0));
    EXPECT_EQ(1u, ccUtf8PrefixBytes("a城", 1));
    // Two characters take 1 + 3 = 4 bytes. Asking for 9 gives the same 4, the whole string, and a
    // negative count gives 0.
    EXPECT_EQ(4u, ccUtf8PrefixBytes("a城", 2));
    EXPECT_EQ(4u, ccUtf8PrefixBytes("a城", 9));
    EXPECT_EQ(0u, ccUtf8PrefixBytes("a城", -1));
}

}  // namespace
