/*
 * Feeds touches, gestures and the back key into a window and checks which control answers, and
 * measures how buttons, labels and image views lay out their content. A touch goes to the view
 * under the point; from there it reaches a button's targets or the recognisers attached above it.
 * Target stands at the far end of these paths, counting presses and listing gesture states.
 * Objects from create belong to the autorelease pool, so a test that drains the pool first retains
 * what it still needs or leaves it owned by a view.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "viewkit_test_support.h"
#include "vk/activity_indicator.h"
#include "vk/button.h"
#include "vk/gesture.h"
#include "vk/image.h"
#include "vk/image_view.h"
#include "vk/label.h"
#include "vk/text_input.h"

using vk::Point;
using vk::Rect;
using vk::Size;

namespace {

class Controls : public vktest::KitTest {};

// Counts the actions it receives; may let go of the sender inside the action.
class Target : public cocos2d::CCObject {
public:
    // The caller gets a borrowed object: the pool owns the reference, and adding it to a button
    // does not keep it alive.
    static Target* create()
    {
        auto* t = new Target();
        t->autorelease();
        return t;
    }
    void pressed(cocos2d::CCObject* sender)
    {
        ++presses;
        if (removeSender) {
            // The cast has no run-time check. It holds because the senders that removeSender is
            // used with are buttons, which are views.
            auto* v = static_cast<vk::View*>(sender);
            // This may drop the last reference to the sender. The line after it still reads the
            // sender, so the button has to keep itself alive while it sends its actions.
            v->removeFromSuperview();
            EXPECT_EQ(nullptr, v->superview()) << "the sender is still alive";
        }
    }
    // States are appended in order of arrival, so a test can compare a whole gesture as one
    // sequence.
    void gesture(vk::GestureRecognizer* r) { states.push_back(r->state()); }
    int presses = 0;
    bool removeSender = false;
    std::vector<vk::GestureState> states;
};

TEST_F(Controls, ButtonsFireOnATapInsideOnly)
{
    vk::Window* w = makeWindow();
    // The button sits at (20, 20) in the panel, so in the window it covers x 160 to 260 and y 130
    // to 170. That puts (170, 140) inside it and (300, 190) in the panel alone.
    vk::View* panel = vk::View::create(Rect(140, 110, 200, 100));
    w->addSubview(panel);
    vk::Button* button = vk::Button::create(Rect(20, 20, 100, 40), vk::Button::Type_RoundedRect);
    panel->addSubview(button);
    Target* target = Target::create();
    button->addTarget(target, menu_selector(Target::pressed), vk::ControlEvent_TouchUpInside);
    EXPECT_TRUE(tap(w, Point(170, 140)));
    EXPECT_EQ(1, target->presses);
    EXPECT_TRUE(tap(w, Point(300, 190))) << "the panel takes a tap beside the button";
    EXPECT_FALSE(tap(w, Point(10, 10))) << "nothing but the window: the game gets it";
    EXPECT_EQ(1, target->presses);
    // Dragged far away before lifting: no press; highlighted only while near.
    ASSERT_TRUE(w->touchBegan(0, Point(170, 140)));
    EXPECT_TRUE(button->isHighlighted());
    // This is 210 points right of the button and 140 below it, far enough to lose the highlight
    // though the touch still belongs to the button.
    w->touchMoved(0, Point(470, 310));
    EXPECT_FALSE(button->isHighlighted());
    // The finger lifts outside, so the event for a touch up inside is not sent and the count stays
    // at 1.
    w->touchEnded(0, Point(470, 310));
    EXPECT_EQ(1, target->presses);
    // Disabled: no touches.
    button->setEnabled(false);
    tap(w, Point(170, 140));
    EXPECT_EQ(1, target->presses);
    EXPECT_EQ(vk::ControlState_Disabled, button->state());
}

TEST_F(Controls, TargetsAreHeldWeaklyAndSendersLiveThroughTheirActions)
{
    vk::Window* w = makeWindow();
    vk::Button* button = vk::Button::create(Rect(0, 0, 100, 40));
    w->addSubview(button);
    // Made without autorelease, so the release below deletes it at once while the button still has
    // it registered. The tap later must skip this entry and go on to the next target.
    auto* gone = new Target();
    button->addTarget(gone, menu_selector(Target::pressed), vk::ControlEvent_TouchUpInside);
    gone->release();  // deleted: never called
    Target* target = Target::create();
    target->removeSender = true;
    button->addTarget(target, menu_selector(Target::pressed), vk::ControlEvent_TouchUpInside);
    // The button holds its targets weakly, so without this the drain would delete the target
    // before the tap.
    target->retain();
    drain();  // the window holds the only reference to the button
    EXPECT_TRUE(tap(w, Point(50, 20)));
    EXPECT_EQ(1, target->presses);
    EXPECT_TRUE(w->subviews().empty());
    target->release();
}

TEST_F(Controls, ButtonTitlesAndImagesPerState)
{
    vk::Button* b = vk::Button::create(Rect(0, 0, 100, 40));
    b->setTitle("Go");
    b->setTitle("Going", vk::ControlState_Highlighted);
    EXPECT_EQ("Go", b->currentTitle());
    b->setHighlighted(true);
    EXPECT_EQ("Going", b->currentTitle());
    // The label shows the title of the current state at once, without a layout pass in between.
    EXPECT_EQ("Going", b->titleLabel()->text());
    b->setHighlighted(false);
    b->setEnabled(false);
    EXPECT_EQ("Go", b->currentTitle()) << "no disabled title: the normal one";
    // Pixels take four bytes each, so the buffer has to be width times height times four.
    vk::Image* img = vk::Image::withPixels(std::vector<unsigned char>(8 * 6 * 4, 255), 8, 6);
    ASSERT_NE(nullptr, img);
    b->setImage(img);
    EXPECT_EQ(img, b->currentImage());
    vk::ViewDescription d;
    // The description reports the title in effect. The button is disabled here and has no title
    // for that state, so the text is "Go".
    b->describe(d);
    EXPECT_EQ("Button", d.className);
    EXPECT_EQ("Go", d.text);
}

TEST_F(Controls, AButtonsImageStandsCentredAndShrinksToFitTheButton)
{
    // One row per case: the button's size, the image's size and the frame the image view should
    // get inside the button.
    struct Case {
        Size button;
        Size image;
        Rect shown;
    };
    const Case cases[] = {
        {Size(40, 40), Size(20, 10), Rect(10, 15, 20, 10)},  // smaller: natural size, centred
        {Size(32, 32), Size(48, 48), Rect(0, 0, 32, 32)},    // larger: fitted
        {Size(60, 30), Size(40, 60), Rect(20, 0, 20, 30)},   // taller: fitted to the height
        {Size(0, 0), Size(48, 48), Rect(0, -24, 48, 48)},    // no size: uncut
    };
    // The scale is the smaller of the two side ratios but not above 1. For the 60 by 30 button and
    // the 40 by 60 image it is 0.5, giving 20 by 30 with x at (60 - 20) / 2 = 20. A button without
    // size applies no scale: y becomes -24, half the image's height above the edge, while x stays
    // at 0.
    for (const Case& c : cases) {
        vk::Button* b = vk::Button::create(Rect(0, 0, c.button.width, c.button.height));
        const int w = static_cast<int>(c.image.width);
        const int h = static_cast<int>(c.image.height);
        // One factor is widened before the multiplication, so the whole product is worked out as
        // size_t.
        b->setImage(vk::Image::withPixels(std::vector<unsigned char>(static_cast<size_t>(w) * h * 4, 255), w, h));
        b->layoutIfNeeded();
        const Rect shown = b->imageView()->frame();
        // The two widths are printed on failure to tell which case it was.
        EXPECT_FLOAT_EQ(c.shown.origin.x, shown.origin.x) << c.button.width << " " << c.image.width;
        EXPECT_FLOAT_EQ(c.shown.origin.y, shown.origin.y) << c.button.width << " " << c.image.width;
        EXPECT_FLOAT_EQ(c.shown.size.width, shown.size.width) << c.button.width << " " << c.image.width;
        EXPECT_FLOAT_EQ(c.shown.size.height, shown.size.height) << c.button.width << " " << c.image.width;
        // imageRect is in the image view's own coordinates, so it starts at zero wherever the
        // frame stands in the button.
        EXPECT_EQ(Rect(0, 0, shown.size.width, shown.size.height), b->imageView()->imageRect())
            << "drawn over its frame";
    }
}

TEST_F(Controls, TapAndPanRecognisers)
{
    vk::Window* w = makeWindow();
    vk::View* area = vk::View::create(Rect(0, 0, 300, 300));
    w->addSubview(area);
    Target* target = Target::create();
    // Both recognisers report to the same target, so its list merges their states and would show
    // it if the two answered one touch together.
    vk::TapGestureRecognizer* tapper = vk::TapGestureRecognizer::create(target, gesture_selector(Target::gesture));
    vk::PanGestureRecognizer* panner = vk::PanGestureRecognizer::create(target, gesture_selector(Target::gesture));
    area->addGestureRecognizer(tapper);
    area->addGestureRecognizer(panner);
    EXPECT_TRUE(tap(w, Point(50, 50)));
    EXPECT_EQ(std::vector<vk::GestureState>{vk::GestureState_Ended}, target->states);
    target->states.clear();
    // A pan needs some distance before it begins: 5 points leave the list empty, and the move to
    // 20 points starts it.
    w->touchBegan(0, Point(50, 50));
    w->touchMoved(0, Point(55, 50));
    EXPECT_TRUE(target->states.empty()) << "5 points: not yet a pan";
    w->touchMoved(0, Point(70, 50));
    w->touchMoved(0, Point(90, 60));
    // Translation counts from (70, 50), where the pan began, and not from the first touch at (50,
    // 50), which would give (40, 10).
    EXPECT_EQ(Point(20, 10), panner->translationIn(area));
    w->touchEnded(0, Point(90, 60));
    EXPECT_EQ((std::vector<vk::GestureState>{vk::GestureState_Began, vk::GestureState_Changed, vk::GestureState_Ended}),
              target->states)
        << "the tap failed once the finger moved";
    // A button under the recognisers keeps its touches.
    vk::Button* button = vk::Button::create(Rect(100, 100, 80, 40));
    // The button lies inside the area, so a touch on it could also reach the area's recognisers.
    // The target's empty list shows that they stay silent.
    area->addSubview(button);
    Target* buttonTarget = Target::create();
    button->addTarget(buttonTarget, menu_selector(Target::pressed), vk::ControlEvent_TouchUpInside);
    // Clears the pan's states, so that the empty check below speaks for the button tap alone.
    target->states.clear();
    tap(w, Point(120, 120));
    EXPECT_EQ(1, buttonTarget->presses);
    EXPECT_TRUE(target->states.empty());
}

// A recogniser that recognises cancels the touch in the view.
class TouchLog : public vk::View {
public:
    // The returned view belongs to the autorelease pool until a superview takes it.
    static TouchLog* create(Rect const& r)
    {
        auto* v = new TouchLog();
        v->setFrame(r);
        v->autorelease();
        return v;
    }
    // The overrides record each call by name and do nothing else. A touch that a recogniser takes
    // over should end in "cancelled" in place of "ended".
    void touchesBegan(vk::Touch const&) override { log.push_back("began"); }
    void touchesMoved(vk::Touch const&) override { log.push_back("moved"); }
    void touchesEnded(vk::Touch const&) override { log.push_back("ended"); }
    void touchesCancelled(vk::Touch const&) override { log.push_back("cancelled"); }
    std::vector<std::string> log;
};

TEST_F(Controls, RecognisedGesturesCancelTheViewsTouch)
{
    vk::Window* w = makeWindow();
    TouchLog* v = TouchLog::create(Rect(0, 0, 300, 300));
    w->addSubview(v);
    Target* target = Target::create();
    vk::PanGestureRecognizer* pan = vk::PanGestureRecognizer::create(target, gesture_selector(Target::gesture));
    v->addGestureRecognizer(pan);
    w->touchBegan(1, Point(10, 10));
    // Moves 2 points, too short for a pan, so the view still hears it as "moved".
    w->touchMoved(1, Point(12, 10));
    // Now 30 points from the start, so the pan is recognised. The view hears "cancelled" instead
    // of this move and nothing of the move and lift that follow.
    w->touchMoved(1, Point(40, 10));
    w->touchMoved(1, Point(60, 10));
    w->touchEnded(1, Point(60, 10));
    EXPECT_EQ((std::vector<std::string>{"began", "moved", "cancelled"}), v->log);
    // With this off the pan still sees the touch but does not take it from the view, which hears
    // the long move and the lift as usual.
    pan->setCancelsTouchesInView(false);
    v->log.clear();
    w->touchBegan(1, Point(10, 10));
    w->touchMoved(1, Point(40, 10));
    w->touchEnded(1, Point(40, 10));
    EXPECT_EQ((std::vector<std::string>{"began", "moved", "ended"}), v->log);
}

TEST_F(Controls, LabelsMeasureShrinkAndCut)
{
    // The estimate: 0.55 of the size per character, lines 1.2 of it (rounded up).
    vk::Label* label = vk::Label::create(Rect(0, 0, 100, 30), "abcdefghij");
    label->setFont(vk::Font::system(20));
    // Ten characters at 0.55 of 20 are 110 wide, and one line at 1.2 of 20 is 24 high. The empty
    // size passed in sets no limit.
    EXPECT_EQ(Size(110, 24), label->sizeThatFits(Size()));
    label->sizeToFit();
    EXPECT_EQ(Rect(0, 0, 110, 24), label->frame());
    label->setFrame(Rect(0, 0, 100, 30));
    // At 11 points a character, eight letters and the ellipsis make 99, which is the most that
    // fits in 100.
    vk::Label::Layout cut = label->layoutText();
    EXPECT_EQ("abcdefgh\xE2\x80\xA6", cut.text) << "one line too long ends in an ellipsis";
    EXPECT_LE(cut.size.width, 100);
    label->setAdjustsFontSizeToFitWidth(true);
    label->setMinimumFontSize(10);
    // Size 18 gives a width of 99, while 18.5 would give 101.75. The whole text is kept because
    // shrinking is tried before cutting.
    vk::Label::Layout shrunk = label->layoutText();
    EXPECT_EQ("abcdefghij", shrunk.text);
    EXPECT_EQ(18, shrunk.font.size) << "the largest half point size that fits";
    // At 19 the text is 104.5 wide, still over 100. The size stops at the minimum and the rest is
    // cut, so both effects show at once.
    label->setMinimumFontSize(19);
    EXPECT_EQ(19, label->layoutText().font.size);
    EXPECT_NE(std::string::npos, label->layoutText().text.find("\xE2\x80\xA6"));
    // No room: nothing drawn and nothing divided.
    label->setFrame(Rect(0, 0, 0, 30));
    EXPECT_EQ("", label->layoutText().text);
    // A negative width counts as no room, the same as zero.
    label->setFrame(Rect(0, 0, -5, 30));
    EXPECT_EQ("", label->layoutText().text);
    // Several lines wrap at the width and stop at the line count.
    label->setFrame(Rect(0, 0, 44, 100));
    label->setNumberOfLines(2);
    vk::Label::Layout wrapped = label->layoutText();
    EXPECT_EQ(44, wrapped.wrapWidth);
    EXPECT_EQ(48, wrapped.maxHeight);
    EXPECT_EQ(48, wrapped.size.height) << "three lines cut to two";
    // Invalid UTF-8 never reaches a label.
    label->setText("ok\xFF");
    // The byte 0xFF cannot occur in valid UTF-8. It is dropped and the valid text before it is
    // kept.
    EXPECT_EQ("ok", label->text());
}

TEST_F(Controls, ImageRectsForEachContentMode)
{
    // The last argument is the scale: 40 by 20 pixels at 2 pixels a point.
    vk::Image* img = vk::Image::withPixels(std::vector<unsigned char>(40 * 20 * 4, 200), 40, 20, 2);
    ASSERT_NE(nullptr, img);
    EXPECT_EQ(Size(20, 10), img->size()) << "points: pixels over the scale";
    struct Case {
        vk::ContentMode mode;
        Rect frame;
        Rect expect;
    };
    // The image is 20 by 10 points in a frame of 60 by 60. Fit takes the smaller ratio, 3, for 60
    // by 30 with y at 15; fill takes the larger, 6, for 120 by 60 with x at -30. A frame with a
    // zero or negative side gives an empty rect, so no ratio is formed from it.
    const Case cases[] = {
        {vk::ContentMode_ScaleToFill, Rect(0, 0, 60, 60), Rect(0, 0, 60, 60)},
        {vk::ContentMode_ScaleAspectFit, Rect(0, 0, 60, 60), Rect(0, 15, 60, 30)},
        {vk::ContentMode_ScaleAspectFill, Rect(0, 0, 60, 60), Rect(-30, 0, 120, 60)},
        {vk::ContentMode_Center, Rect(0, 0, 60, 60), Rect(20, 25, 20, 10)},
        {vk::ContentMode_TopLeft, Rect(0, 0, 60, 60), Rect(0, 0, 20, 10)},
        {vk::ContentMode_ScaleAspectFit, Rect(0, 0, 0, 60), Rect()},
        {vk::ContentMode_ScaleAspectFill, Rect(0, 0, 60, -1), Rect()},
    };
    for (const Case& c : cases) {
        // Adds the mode to a failure message, as the loop body looks the same for each case.
        SCOPED_TRACE(c.mode);
        vk::ImageView* v = vk::ImageView::create(c.frame, img);
        v->setContentMode(c.mode);
        EXPECT_EQ(c.expect, v->imageRect());
    }
    // Cap insets are clamped to the image and make a nine slice when stretched to fill.
    vk::Image* caps = img->resizable(vk::EdgeInsets(4, 15, 4, 15));
    // The left inset takes 15 of the 20 points of width, so the right one is cut from 15 to 5. Top
    // and bottom use 8 of the 10 points of height and stand as given.
    EXPECT_EQ(vk::EdgeInsets(4, 15, 4, 5), caps->capInsets());
    vk::ImageView* nine = vk::ImageView::create(Rect(0, 0, 100, 50), caps);
    EXPECT_TRUE(nine->isNineSlice());
    nine->setContentMode(vk::ContentMode_Center);
    // Slices need stretching to fill. Centred, the image keeps its natural size even though it has
    // cap insets.
    EXPECT_FALSE(nine->isNineSlice());
    // Encoded and decoded again.
    std::vector<unsigned char> png;
    ASSERT_TRUE(img->encodePNG(png));
    // The scale is passed again when decoding, so 40 by 20 pixels become 20 by 10 points as
    // before.
    vk::Image* back = vk::Image::withData(png.data(), png.size(), 2);
    ASSERT_NE(nullptr, back);
    EXPECT_EQ(Size(20, 10), back->size());
    std::vector<unsigned char> jpeg;
    EXPECT_TRUE(img->encodeJPEG(jpeg, 80));
    EXPECT_EQ(nullptr, vk::Image::withData("junk", 4));
    // One pixel needs four bytes and three are given. Like undecodable data and an unknown name,
    // this yields null instead of an empty image.
    EXPECT_EQ(nullptr, vk::Image::withPixels(std::vector<unsigned char>(3), 1, 1));
    EXPECT_EQ(nullptr, vk::Image::named("no/such/image.png"));
}

TEST_F(Controls, ActivityIndicatorTurnsWithTheClock)
{
    // A new indicator is hidden until it is started, and stopping hides it again.
    vk::ActivityIndicator* spinner = vk::ActivityIndicator::create(vk::ActivityIndicatorStyle_WhiteLarge);
    EXPECT_EQ(Size(37, 37), spinner->frame().size);
    EXPECT_TRUE(spinner->isHidden());
    spinner->startAnimating();
    EXPECT_FALSE(spinner->isHidden());
    EXPECT_EQ(0, spinner->step());
    // A quarter of a second is a quarter of a turn, which is three steps, so a full turn has
    // twelve.
    vk::Animator::shared().advance(0.25);
    EXPECT_EQ(3, spinner->step());
    // The clock has run 1.25 seconds in all and the step has wrapped round to the same place.
    vk::Animator::shared().advance(1);
    EXPECT_EQ(3, spinner->step()) << "a whole turn a second";
    spinner->stopAnimating();
    EXPECT_TRUE(spinner->isHidden());
    EXPECT_STREQ("vk_indicator_white_large.png", spinner->frameName());
}

}  // namespace

namespace {

// Two pages, the second above the first, each with its back button; a hidden page on top.
TEST_F(Controls, TheBackKeyClosesTheTopMostShownPageFirst)
{
    vk::Window* w = makeWindow();
    Target* lower = Target::create();
    Target* upper = Target::create();
    Target* hidden = Target::create();
    // Each press takes the pressed back button off its page while the page itself stays. That is
    // what lets the next key find the page below.
    lower->removeSender = upper->removeSender = true;
    // Builds a page that covers the whole window and adds it on top of the earlier ones, so the
    // order of the calls sets the order in which the key tries them. The page is returned so that
    // the last one can be hidden.
    auto page = [&](Target* target) {
        vk::View* p = vk::View::create(Rect(0, 0, 480, 320));
        vk::Button* back = vk::Button::create(Rect(10, 10, 40, 30));
        back->addTarget(target, menu_selector(Target::pressed), vk::ControlEvent_TouchUpInside);
        back->setAnswersBack(true);
        p->addSubview(back);
        // A plain button above it answers no key.
        p->addSubview(vk::Button::create(Rect(60, 10, 40, 30)));
        w->addSubview(p);
        return p;
    };
    page(lower);
    page(upper);
    page(hidden)->setHidden(true);

    // A text field's keyboard goes first.
    auto* field = vk::TextField::create(Rect(10, 100, 200, 30));
    w->addSubview(field);
    // The field has to be first responder before the key comes, or the key would go straight to
    // the pages.
    ASSERT_TRUE(field->becomeFirstResponder());
    EXPECT_TRUE(w->handleBack());
    EXPECT_FALSE(field->isFirstResponder());

    // The second key reaches the upper page. A count of exactly 1 there also shows that the first
    // key, which closed the keyboard, pressed no button.
    EXPECT_TRUE(w->handleBack());
    EXPECT_EQ(0, lower->presses);
    EXPECT_EQ(1, upper->presses);
    EXPECT_TRUE(w->handleBack());
    EXPECT_EQ(1, lower->presses);
    // The hidden page still has its back button, so false here shows that hidden pages are passed
    // over.
    EXPECT_FALSE(w->handleBack()) << "no page left: the scenes below get the key";
    EXPECT_EQ(0, hidden->presses);
}

}  // namespace
