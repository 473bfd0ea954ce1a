#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "viewkit_test_support.h"
#include "vk/button.h"
#include "vk/text_input.h"
#include "vk/utf.h"
#include "vk/view_dump.h"

using vk::Point;
using vk::Rect;

namespace {

class TextEntry : public vktest::KitTest {};

TEST(Utf8, ValidTextAndUtf16Lengths)
{
    struct Case {
        const char* name;
        std::string in;
        std::string valid;
        size_t units;  // of the valid text
    };
    const Case cases[] = {
        {"ascii", "abc", "abc", 3},
        {"two and three bytes", "\xC3\xA9\xE2\x82\xAC", "\xC3\xA9\xE2\x82\xAC", 2},
        {"four bytes count two", "a\xF0\x9F\x98\x80", "a\xF0\x9F\x98\x80", 3},
        {"stray continuation",
         "a\x80"
         "b",
         "ab", 2},
        {"overlong", "\xC0\xAF\xE0\x80\xAFz", "z", 1},
        {"surrogate encoded", "\xED\xA0\x80x", "x", 1},
        {"above U+10FFFF", "\xF4\x90\x80\x80y", "y", 1},
        {"cut off at the end", "ok\xF0\x9F\x98", "ok", 2},
        {"invalid lead bytes", "\xFF\xFE\xF5q", "q", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.valid, vk::validUtf8(c.in));
        EXPECT_EQ(c.in == c.valid, vk::isValidUtf8(c.in));
        EXPECT_EQ(c.units, vk::utf16Length(c.valid));
    }
    EXPECT_EQ(1u, vk::utf8OffsetOfUtf16("a\xF0\x9F\x98\x80", 2)) << "inside a pair: the character's start";
    EXPECT_EQ(4u, vk::lastCharacterBytes("a\xF0\x9F\x98\x80"));
}

// Hears what the keyboard does: names with the end frame's height.
class KeyboardWatch : public cocos2d::CCObject {
public:
    void heard(vk::Notification const& n)
    {
        events.push_back(n.name);
        ends.push_back(n.rect(vk::kKeyboardFrameEndKey));
    }
    std::vector<std::string> events;
    std::vector<Rect> ends;
};

TEST_F(TextEntry, FocusRaisesTheKeyboardAndResigningLowersIt)
{
    struct Case {
        const char* device;
        float w, h;
        bool tablet;
        float keyboard;
    };
    const Case cases[] = {
        {"phone", 480, 320, false, 162}, {"phone5", 568, 320, false, 162}, {"tablet", 1024, 768, true, 352}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.device);
        vk::Window* w = makeWindow(c.w, c.h, c.tablet);
        auto* field = vk::TextField::create(Rect(10, 10, 200, 30));
        w->addSubview(field);
        KeyboardWatch watch;
        for (const char* name : {vk::kKeyboardWillShowNotification, vk::kKeyboardDidShowNotification,
                                 vk::kKeyboardWillHideNotification, vk::kKeyboardDidHideNotification}) {
            vk::NotificationCenter::shared().addObserver(&watch, notification_selector(KeyboardWatch::heard), name);
        }
        ASSERT_TRUE(field->becomeFirstResponder());
        EXPECT_EQ(std::vector<std::string>{vk::kKeyboardWillShowNotification}, watch.events);
        advance(0.3);
        ASSERT_EQ((std::vector<std::string>{vk::kKeyboardWillShowNotification, vk::kKeyboardDidShowNotification}),
                  watch.events);
        Rect const end(0, c.h - c.keyboard, c.w, c.keyboard);
        EXPECT_EQ(end, watch.ends[0]);
        EXPECT_EQ(end, watch.ends[1]);
        EXPECT_EQ(end, w->keyboardView()->frame());
        EXPECT_TRUE(field->resignFirstResponder());
        advance(0.3);
        EXPECT_EQ((std::vector<std::string>{vk::kKeyboardWillShowNotification, vk::kKeyboardDidShowNotification,
                                            vk::kKeyboardWillHideNotification, vk::kKeyboardDidHideNotification}),
                  watch.events);
        EXPECT_EQ(Rect(0, c.h, c.w, c.keyboard), watch.ends[3]);
        EXPECT_EQ(nullptr, w->keyboardView());
        vk::NotificationCenter::shared().removeObserver(&watch);
        vktest::resetKit();
    }
}

TEST_F(TextEntry, TypingCountsUtf16UnitsAndDeletesWholeCharacters)
{
    vk::Window* w = makeWindow();
    auto* field = vk::TextField::create(Rect(10, 10, 200, 30));
    w->addSubview(field);
    ASSERT_TRUE(field->becomeFirstResponder());
    w->insertText("a\xF0\x9F\x98\x80");  // a😀
    EXPECT_EQ(3u, field->length());
    w->deleteBackward();
    EXPECT_EQ(1u, field->length());
    EXPECT_EQ("a", field->text());
    w->insertText(
        "\xFF"
        "b\xC0");  // invalid bytes are dropped, the valid character stays
    EXPECT_EQ("ab", field->text());
    w->deleteBackward();
    w->deleteBackward();
    w->deleteBackward();
    EXPECT_EQ("", field->text());
    // The return key ends the editing; what follows it has nowhere to go.
    w->insertText("x\ny");
    EXPECT_EQ("x", field->text());
    EXPECT_FALSE(field->isFirstResponder());
}

// A text, the keys pressed (see press), and the text and caret they leave.
struct EditCase {
    const char* start;
    std::vector<std::string> keys;
    const char* expected;
    size_t caret;
};

// One editing key of the tables below: "<" ">" "^" "$" move the caret, "-" is backspace, "~"
// the delete key, "*" select-all; anything else is typed.
void press(vk::Window* w, const std::string& k)
{
    if (k == "*") {
        w->selectAll();
    } else if (k == "<") {
        w->moveCaret(vk::TextInputView::Caret_Left);
    } else if (k == ">") {
        w->moveCaret(vk::TextInputView::Caret_Right);
    } else if (k == "^") {
        w->moveCaret(vk::TextInputView::Caret_Home);
    } else if (k == "$") {
        w->moveCaret(vk::TextInputView::Caret_End);
    } else if (k == "-") {
        w->deleteBackward();
    } else if (k == "~") {
        w->deleteForward();
    } else {
        w->insertText(k);
    }
}

// The editing keys of a field act at its caret, as the engine's text field does: "<" ">" "^" "$"
// move it, "-" is backspace, "~" the delete key, anything else is typed there. The caret
// counts UTF-16 units, so a character above U+FFFF is stepped over and deleted whole.
TEST_F(TextEntry, EditingKeysActAtTheCaret)
{
    const EditCase table[] = {
        {"Rivrtown", {"<", "<", "<", "<", "<", "e"}, "Rivertown", 4},
        {"Oakford", {"^", "~", "~", "O"}, "Okford", 1},
        {"Oakford", {"<", "<", "-", "-"}, "Oakrd", 3},
        {"ab", {"<", "<", "<", "-", "$", ">", "~", "c"}, "abc", 3},
        {"a\xF0\x9F\x98\x80"
         "b",
         {"<", "-", "x"},
         "axb",
         2},
        {"a\xF0\x9F\x98\x80"
         "b",
         {"^", ">", "~", "$", "<", "<", "y"},
         "yab",
         1},
        {"M\xC3\xBCller", {"^", ">", ">", "-", "~"}, "Mler", 1},
    };
    vk::Window* w = makeWindow();
    auto* field = vk::TextField::create(Rect(10, 10, 200, 30));
    w->addSubview(field);
    ASSERT_TRUE(field->becomeFirstResponder());
    for (const EditCase& c : table) {
        field->setText(c.start);
        EXPECT_EQ(field->length(), field->caret());
        for (const std::string& k : c.keys) press(w, k);
        EXPECT_EQ(c.expected, field->text()) << c.start;
        EXPECT_EQ(c.caret, field->caret()) << c.start;
    }
}

// Select-all ("*" below) marks the whole text: typing replaces it in one change, backspace or
// the delete key erases it, a caret key ends it at its start or end, a tap ends it where the
// tap puts the caret; the return key of a one-line field leaves the text. Both a field and a
// text view of several lines.
TEST_F(TextEntry, SelectAllIsReplacedErasedOrEndedByTheNextKey)
{
    const EditCase table[] = {
        {"Oakford", {"*", "E", "l", "m"}, "Elm", 3},
        {"Oakford", {"*", "-"}, "", 0},
        {"Oakford", {"*", "~", "x"}, "x", 1},
        {"Oakford", {"*", "<", "x"}, "xOakford", 1},
        {"Oakford", {"*", "^", "~"}, "akford", 0},
        {"Oakford", {"*", ">", "-"}, "Oakfor", 6},
        {"Oakford", {"*", "$", "s"}, "Oakfords", 8},
        {"Oakford", {"*", "*", "-", "-"}, "", 0},
        {"", {"*", "a"}, "a", 1},
        {"M\xC3\xBCller", {"<", "*", "\xC3\xA9"}, "\xC3\xA9", 1},
    };
    vk::Window* w = makeWindow();
    for (vk::TextInputView* input : std::initializer_list<vk::TextInputView*>{
             vk::TextField::create(Rect(10, 10, 200, 30)), vk::TextView::create(Rect(10, 50, 200, 100))}) {
        w->addSubview(input);
        input->setText("Oakford");
        w->selectAll();
        EXPECT_FALSE(input->isAllSelected()) << "without the focus";
        ASSERT_TRUE(input->becomeFirstResponder());
        for (const EditCase& c : table) {
            input->setText(c.start);
            for (const std::string& k : c.keys) press(w, k);
            EXPECT_EQ(c.expected, input->text()) << c.start << " " << input->className();
            EXPECT_EQ(c.caret, input->caret()) << c.start << " " << input->className();
            EXPECT_FALSE(input->isAllSelected()) << c.start;
        }
        // A tap puts the caret and ends the selection; setting the text ends it too.
        input->setText("Oakford");
        w->selectAll();
        ASSERT_TRUE(input->isAllSelected());
        const Point origin = input->frame().origin;
        ASSERT_TRUE(KitTest::tap(w, Point(origin.x + 9, origin.y + 15)));
        EXPECT_FALSE(input->isAllSelected());
        EXPECT_LT(input->caret(), 7u);
        w->selectAll();
        input->setText("Elm");
        EXPECT_FALSE(input->isAllSelected());
        input->removeFromSuperview();
    }
    // The return key of a field ends the editing and keeps the text; losing the focus ends
    // the selection.
    auto* field = vk::TextField::create(Rect(10, 10, 200, 30));
    w->addSubview(field);
    field->setText("Oakford");
    ASSERT_TRUE(field->becomeFirstResponder());
    w->selectAll();
    w->insertText("\n");
    EXPECT_EQ("Oakford", field->text());
    EXPECT_FALSE(field->isFirstResponder());
    EXPECT_FALSE(field->isAllSelected());
}

// A tap on a field that has the focus puts the caret at the nearest place between two
// characters, wherever the text is aligned; the first tap only gives the focus.
TEST_F(TextEntry, ATapOnAFocusedFieldPutsTheCaret)
{
    vk::Window* w = makeWindow();
    for (vk::TextAlignment alignment : {vk::TextAlignment_Left, vk::TextAlignment_Center, vk::TextAlignment_Right}) {
        auto* field = vk::TextField::create(Rect(10, 10, 300, 30));
        field->setTextAlignment(alignment);
        field->setText("Oakford");
        w->addSubview(field);
        const float thirdX = 10 + field->caretX(3);
        ASSERT_LT(10 + field->caretX(0), thirdX);
        ASSERT_TRUE(KitTest::tap(w, Point(thirdX + 1, 25)));
        EXPECT_TRUE(field->isFirstResponder());
        EXPECT_EQ(7u, field->caret()) << "the first tap only focuses";
        ASSERT_TRUE(KitTest::tap(w, Point(thirdX + 1, 25)));
        EXPECT_EQ(3u, field->caret()) << alignment;
        w->insertText("-");
        EXPECT_EQ("Oak-ford", field->text());
        ASSERT_TRUE(KitTest::tap(w, Point(10 + field->caretX(0) + 1, 25)));
        EXPECT_EQ(0u, field->caret()) << alignment;
        field->removeFromSuperview();
    }
}

// In a text view of several lines a tap on the focused view puts the caret on the line under
// it, nearest to the tap along that line: in a paragraph after a line break, in a line the
// wrapping made, at the end of a short line for a tap right of it, on the last line for a
// tap below the text.
TEST_F(TextEntry, ATapOnAFocusedTextViewPutsTheCaretOnTheLineUnderIt)
{
    vk::Window* w = makeWindow();
    auto* view = vk::TextView::create(Rect(10, 10, 200, 200));
    const std::string text = "Ford\nthe river at dawn before the miller wakes and the geese cry";
    view->setText(text);
    w->addSubview(view);
    const float lineHeight = vk::measureText("Ag", view->font(), 0).height;
    ASSERT_TRUE(KitTest::tap(w, Point(100, 150)));
    ASSERT_TRUE(view->isFirstResponder());
    const size_t river = text.find("river") + 2, wakes = text.find("wakes") + 1, end = view->length();
    ASSERT_GT(view->textCaretSpot(wakes).y, view->textCaretSpot(river).y) << "the second paragraph wraps";
    // The tap at a place's own spot, then taps beside the text.
    auto at = [&](size_t units, float dx) {
        const Point spot = view->textCaretSpot(units);
        return Point(10 + spot.x + dx, 10 + spot.y + lineHeight / 2);
    };
    const struct {
        const char* what;
        Point tap;
        size_t caret;
    } cases[] = {
        {"start", at(0, -1), 0},
        {"in the second paragraph", at(river, 1), river},
        {"in a wrapped line", at(wakes, -1), wakes},
        {"right of the short first line", at(2, 150), 4},
        {"below the text", Point(10 + view->textCaretSpot(end).x + 1, 200), end},
    };
    for (const auto& c : cases) {
        view->setCaret(1);
        ASSERT_TRUE(KitTest::tap(w, c.tap)) << c.what;
        EXPECT_EQ(c.caret, view->caret()) << c.what;
    }
    ASSERT_TRUE(KitTest::tap(w, at(river, 1)));
    w->insertText("-");
    EXPECT_EQ("Ford\nthe ri-ver at dawn before the miller wakes and the geese cry", view->text());
}

// Tab moves the focus through the text views a tap could reach, in reading order whatever
// their order in the tree, round from the last to the first; backward the other way. Hidden,
// disabled and covered fields are passed over.
TEST_F(TextEntry, TabMovesTheFocusThroughTheFieldsInReadingOrder)
{
    vk::Window* w = makeWindow();
    vk::View* page = vk::View::create(Rect(0, 0, 320, 400));
    w->addSubview(page);
    auto field = [&](const char* name, Rect frame) {
        auto* f = vk::TextField::create(frame);
        f->setText(name);
        page->addSubview(f);
        return f;
    };
    field("password", Rect(10, 60, 200, 30));
    vk::TextField* email = field("email", Rect(10, 20, 200, 30));
    vk::TextField* hidden = field("hidden", Rect(10, 80, 200, 30));
    hidden->setHidden(true);
    vk::TextField* disabled = field("disabled", Rect(10, 100, 200, 30));
    disabled->setEnabled(false);
    vk::TextField* covered = field("covered", Rect(10, 140, 200, 30));
    vk::View* cover = vk::View::create(Rect(0, 130, 320, 50));
    page->addSubview(cover);
    auto* notes = vk::TextView::create(Rect(10, 200, 140, 80));
    notes->setText("notes");
    page->addSubview(notes);
    field("nickname", Rect(160, 200, 140, 30));
    ASSERT_TRUE(email->becomeFirstResponder());
    std::vector<std::string> order;
    for (int i = 0; i < 5; ++i) {
        w->focusNextTextInput(false);
        order.push_back(dynamic_cast<vk::TextInputView*>(w->firstResponder())->text());
    }
    EXPECT_EQ((std::vector<std::string>{"password", "notes", "nickname", "email", "password"}), order);
    order.clear();
    for (int i = 0; i < 3; ++i) {
        w->focusNextTextInput(true);
        order.push_back(dynamic_cast<vk::TextInputView*>(w->firstResponder())->text());
    }
    EXPECT_EQ((std::vector<std::string>{"email", "nickname", "notes"}), order);
    EXPECT_FALSE(covered->isFirstResponder());
    // Alone on its page a field keeps the focus; without a focused text view nothing moves.
    cover->removeFromSuperview();
    page->removeFromSuperview();
    auto* alone = vk::TextField::create(Rect(10, 10, 100, 30));
    w->addSubview(alone);
    ASSERT_TRUE(alone->becomeFirstResponder());
    w->focusNextTextInput(false);
    EXPECT_TRUE(alone->isFirstResponder());
    alone->resignFirstResponder();
    w->focusNextTextInput(false);
    EXPECT_EQ(nullptr, w->firstResponder());
}

// A delegate that implements only what it says; it refuses digits and counts the calls.
class FieldDelegate : public vk::TextFieldDelegate {
public:
    bool implements(Op op) const override { return op == Op_ShouldChangeCharacters || op == Op_DidEndEditing; }
    bool textFieldShouldChangeCharacters(vk::TextField*, vk::TextRange range, std::string const& text) override
    {
        ranges.push_back(range);
        return text.find_first_of("0123456789") == std::string::npos;
    }
    void textFieldDidEndEditing(vk::TextField*) override { ++ended; }
    // Not implemented: never called.
    bool textFieldShouldReturn(vk::TextField*) override
    {
        ADD_FAILURE() << "asked without implementing";
        return false;
    }
    std::vector<vk::TextRange> ranges;
    int ended = 0;
};

TEST_F(TextEntry, DelegatesAreAskedOnlyForWhatTheyImplement)
{
    vk::Window* w = makeWindow();
    auto* field = vk::TextField::create(Rect(10, 10, 200, 30));
    w->addSubview(field);
    {
        FieldDelegate delegate;
        field->setDelegate(&delegate);
        ASSERT_TRUE(field->becomeFirstResponder());
        w->insertText("ab");
        w->insertText("7");
        w->deleteBackward();
        EXPECT_EQ("a", field->text());
        ASSERT_EQ(3u, delegate.ranges.size());
        EXPECT_EQ(2u, delegate.ranges[1].location) << "the digit was asked for at the end";
        EXPECT_EQ(1u, delegate.ranges[2].location) << "deleting asks for the last character";
        EXPECT_EQ(1u, delegate.ranges[2].length);
        w->insertText("\n");  // unimplemented shouldReturn: the field ends editing
        EXPECT_EQ(1, delegate.ended);
        ASSERT_TRUE(field->becomeFirstResponder());
    }
    // The delegate is gone: the field goes on without it.
    w->insertText("9");
    EXPECT_EQ("a9", field->text());
    EXPECT_TRUE(field->resignFirstResponder());
}

TEST_F(TextEntry, SwitchingFieldsKeepsTheKeyboardAndLeavingTheWindowResigns)
{
    vk::Window* w = makeWindow();
    auto* one = vk::TextField::create(Rect(10, 10, 200, 30));
    auto* two = vk::TextView::create(Rect(10, 50, 200, 90));
    w->addSubview(one);
    w->addSubview(two);
    KeyboardWatch watch;
    vk::NotificationCenter::shared().addObserver(&watch, notification_selector(KeyboardWatch::heard), "");
    // A tap gives the focus.
    EXPECT_TRUE(tap(w, Point(20, 20)));
    EXPECT_TRUE(one->isFirstResponder());
    advance(0.3);
    EXPECT_TRUE(tap(w, Point(20, 60)));
    EXPECT_TRUE(two->isFirstResponder());
    advance(0.3);
    EXPECT_EQ((std::vector<std::string>{vk::kKeyboardWillShowNotification, vk::kKeyboardDidShowNotification}),
              watch.events);
    // A text view types line breaks.
    w->insertText("x\ny");
    EXPECT_EQ("x\ny", two->text());
    // Removed from the window, the responder gives up the focus without being asked.
    two->retain();
    two->removeFromSuperview();
    EXPECT_EQ(nullptr, w->firstResponder());
    EXPECT_FALSE(w->isKeyboardVisible());
    two->release();
    advance(0.3);
    EXPECT_EQ(vk::kKeyboardDidHideNotification, watch.events.back());
    vk::NotificationCenter::shared().removeObserver(&watch);
}

TEST_F(TextEntry, KeysOfTheDrawnKeyboardType)
{
    vk::Window* w = makeWindow();
    auto* field = vk::TextField::create(Rect(10, 10, 200, 30));
    w->addSubview(field);
    ASSERT_TRUE(field->becomeFirstResponder());
    advance(0.3);
    vk::KeyboardView* keyboard = w->keyboardView();
    ASSERT_NE(nullptr, keyboard);
    w->layoutIfNeeded();
    for (int key : {int('h'), int('i'), 8, int('i'), 10}) {
        vk::View* v = keyboard->viewWithTag(key);
        ASSERT_NE(nullptr, v) << key;
        Point const centre = v->convertToWindow(Point(v->bounds().size.width / 2, v->bounds().size.height / 2));
        EXPECT_TRUE(tap(w, centre)) << key;
    }
    EXPECT_EQ("hi", field->text());
    EXPECT_FALSE(field->isFirstResponder()) << "return ended the editing";
}

class SearchWatch : public vk::SearchBarDelegate {
public:
    bool implements(Op op) const override
    {
        return op == Op_TextDidChange || op == Op_SearchButtonClicked || (filter && op == Op_ShouldChangeText) ||
               op == Op_CancelButtonClicked;
    }
    void searchBarTextDidChange(vk::SearchBar*, std::string const& text) override { texts.push_back(text); }
    void searchBarSearchButtonClicked(vk::SearchBar*) override { ++searches; }
    bool searchBarShouldChangeText(vk::SearchBar*, vk::TextRange, std::string const& replacement) override
    {
        asked.push_back(replacement);
        return replacement != "x";
    }
    void searchBarCancelButtonClicked(vk::SearchBar*) override { ++cancels; }
    std::vector<std::string> texts;
    std::vector<std::string> asked;
    int searches = 0;
    int cancels = 0;
    bool filter = false;
};

TEST_F(TextEntry, SearchBarAndSecureFields)
{
    vk::Window* w = makeWindow();
    auto* bar = vk::SearchBar::create(Rect(0, 0, 480, 44));
    w->addSubview(bar);
    SearchWatch watch;
    bar->setDelegate(&watch);
    ASSERT_TRUE(bar->becomeFirstResponder());
    EXPECT_TRUE(bar->textField()->isFirstResponder());
    w->insertText("ab\n");
    EXPECT_EQ((std::vector<std::string>{"ab"}), watch.texts);
    EXPECT_EQ(1, watch.searches);
    EXPECT_FALSE(w->isKeyboardVisible()) << "the search key ends the editing";
    // A secure field never shows its characters, not even in the dump.
    auto* password = vk::TextField::create(Rect(0, 60, 200, 30));
    password->setSecureTextEntry(true);
    password->setText("s3cret");
    w->addSubview(password);
    EXPECT_EQ(6u * 3, password->displayText().size());
    EXPECT_EQ(std::string::npos, vk::dumpViewTree(w).find("s3cret"));
}

TEST_F(TextEntry, SearchBarFilterAndCancelButton)
{
    vk::Window* w = makeWindow();
    auto* bar = vk::SearchBar::create(Rect(0, 0, 480, 44));
    w->addSubview(bar);
    SearchWatch watch;
    watch.filter = true;
    bar->setDelegate(&watch);
    ASSERT_TRUE(bar->becomeFirstResponder());
    for (const char* key : {"a", "x", "b"}) w->insertText(key);
    EXPECT_EQ("ab", bar->text()) << "the delegate refused the x";
    bar->textField()->deleteBackward();
    EXPECT_EQ((std::vector<std::string>{"a", "x", "b", ""}), watch.asked) << "deletions are asked too";
    EXPECT_EQ("a", bar->text());

    EXPECT_TRUE(bar->cancelButton()->isHidden());
    bar->layoutIfNeeded();
    const float wide = bar->textField()->frame().size.width;
    bar->setShowsCancelButton(true);
    bar->layoutIfNeeded();
    EXPECT_FALSE(bar->cancelButton()->isHidden());
    EXPECT_EQ(bar->cancelButton()->superview(), bar);
    EXPECT_LT(bar->textField()->frame().size.width, wide) << "the field makes room";
    EXPECT_LE(bar->cancelButton()->frame().maxX(), 480);
    bar->cancelButton()->sendActions(vk::ControlEvent_TouchUpInside);
    EXPECT_EQ(1, watch.cancels);
    bar->setShowsCancelButton(false);
    EXPECT_TRUE(bar->cancelButton()->isHidden());
}

}  // namespace
