/*
 * Builds the quest list window, pays out finished quests and updates the list in place. initScreen
 * sizes the window by the number of quests and makes one slot per quest; rewardButtons maps a
 * finished quest's tracker to the button in its slot. A tap on that button goes through
 * onGetRewardPressed, with a question in between when a tribute is due, to collectReward, which
 * runs the game's reward action and brings quests, buttons and scroll items back into step.
 * Trackers can vanish during that action, so isRunning is asked before one is used again.
 */
#include "game/scenes/questscreen.h"
#include "game/action.h"

#include <algorithm>
#include <sstream>

#include "CCActionEase.h"
#include "CCActionInterval.h"
#include "CCDirector.h"
#include "CCLabelAtlas.h"
#include "CCLabelTTF.h"
#include "CCMenu.h"
#include "CCSprite.h"
#include "game/audio/gamesounds.h"
#include "game/eco/globalstock.h"
#include "game/eco/stock.h"
#include "game/gameinstance.h"
#include "game/quests/objective_economy.h"
#include "game/quests/quest_handler.h"
#include "game/quests/quest_tracker.h"
#include "game/scenes/question.h"
#include "game/scenes/uihelpers.h"
#include "game/userprofile.h"
#include "util/ccscrolllayer.h"
#include "util/menuitemspriteext.h"
#include "zklang/fonts.h"
#include "zklang/string_table.h"
#include "zkutil/config.h"
#include "zkutil/engine/actions.h"
#include "zkutil/engine/ad_manager.h"
#include "zkutil/rate_me.h"

using namespace cocos2d;

namespace game {
namespace scenes {

namespace {

const ccColor3B kTitleColour = {243, 213, 52};
const ccColor3B kDarkColour = {94, 57, 16};
const ccColor3B kWarningColour = {187, 58, 25};
const ccColor3B kRewardButtonColour = {233, 192, 0};
const char* const kClickSound = "sfx_playeractions_button_click";
const char* const kCollectSound = "sfx_messages_collect_reward";
// Room between the objective entries and the slot's right roller.
const float kRollerGap = 3.0f;

CCSize frameSize(char const* name)
{
    return UiHelpers::frameSprite(name)->getContentSize();
}

// Falls back to an empty label when the text yields none, so callers can use the result without a
// null check.
CCLabelTTF* makeLabel(std::string const& text, CCSize const& dimensions, CCTextAlignment alignment, int fontKind,
                      float size, ccColor3B const& colour)
{
    CCLabelTTF* label = CCLabelTTF::labelWithString(text.c_str(), dimensions, alignment, getFontName(fontKind), size);
    if (!label) {
        label = CCLabelTTF::labelWithString("", dimensions, alignment, getFontName(fontKind), size);
    }
    label->setColor(colour);
    return label;
}

// The amount as the reward plates show it: the shortest decimal form of up to six significant
// digits; the font draws its decimal point at '@'.
std::string plateDigits(float amount)
{
    std::ostringstream out;
    out << amount;
    std::string digits = out.str();
    // The font image starts at '0' and '.' comes before it in ASCII, while '@' is 16 places after:
    // 2.5 becomes 2@5, and 1500 stays as it is.
    std::replace(digits.begin(), digits.end(), '.', '@');
    return digits;
}

// Plate centres along the reward row, as fractions of its room, for one to three rewards.
float plateFraction(size_t k, size_t count)
{
    // k must be below count. A count other than 1 and 2 reads the table of three, so the caller
    // has to cap it at 3, as addResourceRewards does.
    static const float one[] = {0.5f};
    static const float two[] = {0.3f, 0.69f};
    static const float three[] = {0.2f, 0.5f, 0.8f};
    if (count == 1) return one[k];
    if (count == 2) return two[k];
    return three[k];
}

}  // namespace

QuestScreen::QuestScreen(MapSceneLink const& link_) : link(link_)
{
    setHidesHud(true);
}

QuestScreen* QuestScreen::create(MapSceneLink const& link)
{
    auto* screen = new QuestScreen(link);
    if (!screen->ModalUiState::init() || !screen->initScreen()) {
        delete screen;
        return nullptr;
    }
    screen->autorelease();
    return screen;
}

// Applies the same test as listQuests, visible and not waiting, so a count of 0 means an empty
// list there. Each comparison adds 0 or 1.
int QuestScreen::countShownQuests(GameInstance* game)
{
    int n = 0;
    for (QuestTracker* t : game->getQuestHandler().getRunningQuests()) {
        n += t->getState() != QuestState_Waiting && t->getQuest()->visible;
    }
    return n;
}

// Finished quests come first in running order, then the others in reverse running order. Running
// A, B (finished), C, D (finished) gives B, D, C, A.
std::vector<QuestTracker*> QuestScreen::listQuests(GameInstance* game)
{
    std::vector<QuestTracker*> const& running = game->getQuestHandler().getRunningQuests();
    std::vector<QuestTracker*> list;
    for (QuestTracker* t : running) {
        if (t->getQuest()->visible && t->getState() == QuestState_Succeeded) {
            list.push_back(t);
        }
    }
    for (auto it = running.rbegin(); it != running.rend(); ++it) {
        QuestTracker* t = *it;
        if (t->getQuest()->visible && t->getState() != QuestState_Succeeded && t->getState() != QuestState_Waiting) {
            list.push_back(t);
        }
    }
    return list;
}

std::string QuestScreen::countdownText(float seconds)
{
    // Rounds up to whole seconds: 59.2 becomes 60 and shows 1:00, 4.5 shows 0:05. Negative times
    // are held at 0.
    int const s = std::max(0, static_cast<int>(seconds + 0.9999f));
    std::ostringstream out;
    out << s / 60 << (s % 60 >= 10 ? ":" : ":0") << s % 60;
    return out.str();
}

// Gathers what the quest's tribute objectives demand; other kinds of objective are skipped. An
// empty list tells onGetRewardPressed to collect without asking.
std::vector<eco::ResourceAmount> QuestScreen::tributeOf(QuestTracker const* tracker)
{
    std::vector<eco::ResourceAmount> tribute;
    for (Objective const* o : tracker->getQuest()->objectives) {
        if (auto const* t = dynamic_cast<ObjectiveResourceTribute const*>(o)) {
            eco::mergeResourceAmount(tribute, eco::ResourceAmount(t->getResource(), t->getAmount()));
        }
    }
    return tribute;
}

// False without a game or when the scroll layer cannot be built; create then drops the screen.
// Sizes are settled first because the title, the ok button and the slots are all placed from
// screenSize and slotSize.
bool QuestScreen::initScreen()
{
    if (!link.game) {
        return false;
    }
    CCSize const win = CCDirector::sharedDirector()->getWinSize();
    UserProfile* profile = UserProfile::getInstance();
    solvedAtOpening = static_cast<float>(profile->getQuestsSolved());
    bool const ads = profile->hasAds();

    int const n = countShownQuests(link.game);
    if (n == 0) {
        screenSize = CCSize(0.5f * win.width, 0.25f * win.height);
    } else if (n == 1) {
        screenSize = CCSize(0.85f * win.width, 0.35f * win.height);
    } else {
        // Two quests, or more while ads show, get 60% of the window's height, otherwise more
        // quests get 75%: in a window 480 high, four quests get 360, or 288 with ads.
        screenSize = CCSize(0.85f * win.width, (ads || n <= 2) ? 0.6f * win.height : 0.75f * win.height);
    }
    setContentSize(screenSize);
    UiHelpers::makePopupWindow(this);
    slotSize = CCSize(screenSize.width - 0.75f * frameSize("scrollbar_button.png").width, screenSize.height);

    addTitle();
    addOkButton();
    setAnchorPoint(ads ? CCPoint(0.5f, 0) : CCPoint(0.5f, 0.5f));

    if (n == 0) {
        noQuestLabel = makeLabel(zkutil::localize("T_GAME_QUEST_NOQUEST"), CCSize(screenSize.width, 0),
                                 CCTextAlignmentCenter, 1, static_cast<float>(getFontSize(5) - 2), kDarkColour);
        noQuestLabel->setPosition(CCPoint(screenSize.width / 2, screenSize.height / 2));
        addChild(noQuestLabel, 10);
        return true;
    }

    quests = listQuests(link.game);
    std::vector<CCNode*> slots;
    // From here on item i of the scroll layer shows quests[i]; collectReward relies on this order.
    for (QuestTracker* t : quests) {
        slots.push_back(createQuestSlot(t, slotSize.width));
    }
    // A reward button taller than its slot's reward row hangs below the slot: room for it under
    // the last slot, so that the list can show it whole.
    float overhang = 0;
    // The button's centre sits a quarter of the slot piece's height above the slot's bottom. A
    // button 60 high on a piece 80 high reaches 30 - 20 = 10 below it.
    if (!rewardButtons.empty()) {
        overhang = std::max(
            0.0f, frameSize("but_instant_build.png").height / 2 - 0.25f * frameSize("questslot_mid.png").height);
    }
    scrollLayer = util::CCScrollLayer::create(screenSize.width, screenSize.height, util::CCScrollLayer::kVertical, true,
                                              0, slots, CCPoint(0, 0), CCSize(0, overhang));
    if (!scrollLayer) {
        return false;
    }
    scrollLayer->setAnchorPoint(CCPoint(0, 0));
    scrollLayer->setPosition(CCPoint(0, 0));
    // The bar runs on the frame's right edge between its corner knobs.
    float const knob = 1.25f * frameSize("popup_window_ro.png").height / 2 + 1;
    scrollLayer->setScrollbarInsets(knob, knob);
    // The last slot collected: the screen closes after its animation.
    scrollLayer->setLastItemRemovedHandler([this]() { close(); });
    addChild(scrollLayer, 10);
    // A quest ready to collect comes first: its button shows whole, even when its slot is
    // taller than the window.
    for (QuestTracker* t : quests) {
        if (util::MenuItemSpriteExt* button = getRewardButton(t)) {
            scrollLayer->scrollToShow(button);
            break;
        }
    }
    return true;
}

void QuestScreen::addTitle()
{
    CCLabelTTF* label = makeLabel(zkutil::localize("T_GAME_TAB_QUEST"), CCSize(0, 0), CCTextAlignmentCenter, 1,
                                  static_cast<float>(getFontSize(5)), kTitleColour);
    UiHelpers::addNameScroll(label);
    label->setAnchorPoint(CCPoint(0.5f, 1));
    label->setPosition(CCPoint(screenSize.width / 2, screenSize.height + 0.6f * frameSize("namescroll_m.png").height));
    addChild(label, 15);
    title = label;
}

void QuestScreen::addOkButton()
{
    CCSprite* bookmark = UiHelpers::frameSprite("book_close_bookmark.png");
    CCSize const mark = bookmark->getContentSize();
    bookmark->setAnchorPoint(CCPoint(0.5f, 0));
    // Everything here hangs below the frame: with a mark 100 high the bookmark spans -127 to -27,
    // and the ok button is centred at -63.5.
    bookmark->setPosition(CCPoint(screenSize.width - mark.width / 3, -1.27f * mark.height));
    addChild(bookmark, 5);

    okButton = util::MenuItemSpriteExt::create(UiHelpers::frameSprite("but_ok.png"), nullptr, this,
                                               menu_selector(QuestScreen::onOkPressed), "", true, false, false, "");
    okButton->setPosition(CCPoint(bookmark->getPosition().x, -1.27f * mark.height / 2));

    // Strips below and above the frame that take taps meant for the screen's edges.
    CCNode* belowFace = CCNode::node();
    belowFace->setContentSize(CCSize(screenSize.width, mark.height));
    CCNode* aboveFace = CCNode::node();
    aboveFace->setContentSize(CCSize(screenSize.width, mark.height));
    util::MenuItemSpriteExt* below = util::MenuItemSpriteExt::create(
        belowFace, nullptr, this, menu_selector(QuestScreen::onNothing), "", false, false, false, "");
    util::MenuItemSpriteExt* above = util::MenuItemSpriteExt::create(
        aboveFace, nullptr, this, menu_selector(QuestScreen::onNothing), "", false, false, false, "");
    below->setAnchorPoint(CCPoint(0, 1));
    below->setPosition(CCPoint(0, 0));
    above->setAnchorPoint(CCPoint(0, 0));
    above->setPosition(CCPoint(0, screenSize.height));
    CCMenu* menu = CCMenu::menuWithItems(okButton, below, above, nullptr);
    menu->setPosition(CCPoint(0, 0));
    addChild(menu, 11);
}

// Lays the slot out at the height sh of its background piece: reward row at 0.25 sh, separator at
// 0.5 sh, title and objective entries from about 0.75 sh up. Only when the texts are measured are
// the background pieces stretched and the final height set. For a finished quest it also enters
// the slot's button in rewardButtons, replacing an earlier one for the same tracker.
CCNode* QuestScreen::createQuestSlot(QuestTracker* tracker, float slotWidth)
{
    float const ws = slotWidth;
    CCSprite* left = UiHelpers::frameSprite("questslot_lft.png");
    CCSprite* right = UiHelpers::frameSprite("questslot_rt.png");
    CCSprite* middle = UiHelpers::frameSprite("questslot_mid.png");
    float const lw = left->getContentSize().width;
    float const rw = right->getContentSize().width;
    float const sh = middle->getContentSize().height;
    float const e = 1.5f * lw;
    Quest const* quest = tracker->getQuest();

    CCNode* slot = CCNode::node();
    slot->setContentSize(CCSize(ws, sh));
    slot->setPosition(CCPoint(0, 0));
    left->setAnchorPoint(CCPoint(0, 0));
    left->setPosition(CCPoint(lw, 0));
    slot->addChild(left, -1, kLeftPieceTag);
    right->setAnchorPoint(CCPoint(1, 0));
    right->setPosition(CCPoint(ws - rw, 0));
    slot->addChild(right, -1, kRightPieceTag);
    middle->setAnchorPoint(CCPoint(0, 0));
    // The middle piece lies behind the two ends (z -2 against -1) and runs under both. With ends
    // 10 wide in a slot of 300 the left covers 10 to 20, the right 280 to 290, and the middle 15.5
    // to 284.5.
    middle->setPosition(CCPoint(1.75f * lw - 2, 0));
    if (middle->getContentSize().width > 0) {
        middle->setScaleX((right->getPosition().x + 4 - 2.5f * rw) / middle->getContentSize().width);
    }
    slot->addChild(middle, -2, kMiddlePieceTag);

    CCSprite* line = UiHelpers::frameSprite("book_line.png");
    line->setPosition(CCPoint(ws / 2, sh / 2));
    if (line->getContentSize().width > 0) {
        line->setScaleX((ws - 3 * lw) / line->getContentSize().width);
    }
    slot->addChild(line, 10, kSeparatorTag);

    CCLabelTTF* caption = makeLabel(zkutil::localize("T_GAME_QUEST_REWARD"), CCSize(0, 0), CCTextAlignmentLeft, 1,
                                    static_cast<float>(getFontSize(6)), kDarkColour);
    caption->setAnchorPoint(CCPoint(0, 0.5f));
    caption->setPosition(CCPoint(e, 0.25f * sh));
    slot->addChild(caption, 1, kRewardCaptionTag);

    // Objective entries, then fail entries, from right to left in rows.
    struct Entry {
        ObjectiveTracker const* tracker;
        bool fail;
    };
    std::vector<Entry> entries;
    float objectivesTimeout = quest->objectivesTimeout;
    float failTimeout = quest->failTimeout;
    if (tracker->getState() != QuestState_Waiting) {
        for (ObjectiveTracker const* o : tracker->getObjectives()) entries.push_back({o, false});
        for (ObjectiveTracker const* o : tracker->getFailConditions()) entries.push_back({o, true});
    } else {
        for (ObjectiveTracker const* o : tracker->getStartConditions()) entries.push_back({o, false});
        objectivesTimeout = quest->startTimeout;
        failTimeout = 0;
    }
    float const textSize = static_cast<float>(getFontSize(11));
    // Entries end left of the right roller's inner edge.
    float const entriesRight = std::min(ws - e, ws - 2 * rw - kRollerGap);
    float x = entriesRight;
    float rowY = 0.75f * sh;
    float rowsHeight = 0.4f * sh;
    float leftmost = x;
    for (size_t k = 0; k < entries.size(); ++k) {
        // Breaks the row before an entry, never inside one: once x has passed 60% of ws - e (171
        // for 300 and 15) the next entry starts again at the right, one row higher. An entry begun
        // right of that limit may still reach left of it.
        if (x < 0.6f * (ws - e)) {
            x = entriesRight;
            rowY += 0.4f * sh;
            rowsHeight += 0.4f * sh;
        }
        Entry const& entry = entries[k];
        CCLabelTTF* text = makeLabel(entry.tracker->getShownProgressText(), CCSize(0, 0), CCTextAlignmentRight, 1,
                                     textSize, entry.fail ? kWarningColour : kDarkColour);
        text->setAnchorPoint(CCPoint(1, 0.5f));
        text->setPosition(CCPoint(x, rowY));
        slot->addChild(text, 1, k < 3 ? kFirstEntryTag + static_cast<int>(k) : -1);
        x -= text->getContentSize().width;
        std::string const icon = entry.tracker->getObjective() ? entry.tracker->getObjective()->getIcon() : "";
        if (!icon.empty()) {
            // The frame is one row high, the icon fills most of it.
            CCSprite* frame = UiHelpers::frameSprite("book_build_res.png");
            CCSize const raw = frame->getContentSize();
            float const rowHeight = 0.4f * sh;
            if (raw.height > 0) {
                frame->setScale(rowHeight / raw.height);
            }
            float const fw = raw.width * frame->getScale();
            frame->setPosition(CCPoint(x - 2 - fw / 2, rowY));
            CCSprite* picture = UiHelpers::frameSprite(icon);
            picture->setPosition(CCPoint(raw.width / 2, raw.height / 2));
            if (picture->getContentSize().height > 0) {
                // The picture is a child of the frame and is scaled with it, so the frame's scale
                // is divided out. With a row 40 high and a frame scaled by 0.5, a picture 68 high
                // gets 34 / 34 = 1 and shows 34 high, 85% of the row.
                picture->setScale(0.85f * rowHeight / (picture->getContentSize().height * frame->getScale()));
            }
            frame->addChild(picture, 1, k < 3 ? kFirstIconTag + static_cast<int>(k) : -1);
            slot->addChild(frame, 1, k < 3 ? kFirstIconFrameTag + static_cast<int>(k) : -1);
            x -= fw + 4;
        }
        x -= 10;
        leftmost = std::min(leftmost, x);
    }

    // The title takes the room left of the entries (a quarter of the slot at least).
    float const titleWidth = std::max(leftmost - 3 * lw, 0.25f * ws);
    CCLabelTTF* titleLabel =
        makeLabel(zkutil::localize(quest->title), CCSize(titleWidth, 0), CCTextAlignmentLeft, 1, textSize, kDarkColour);
    titleLabel->setAnchorPoint(CCPoint(0, 0.5f));
    titleLabel->setPosition(CCPoint(e, 0.75f * sh));
    slot->addChild(titleLabel, 1, kTitleTag);
    // What the quest asks for, in words, under its title.
    CCLabelTTF* description = nullptr;
    if (!quest->description.empty()) {
        description = makeLabel(zkutil::localize(quest->description), CCSize(titleWidth, 0), CCTextAlignmentLeft, 1,
                                0.85f * textSize, kDarkColour);
        description->setAnchorPoint(CCPoint(0, 1));
        slot->addChild(description, 1, kDescriptionTag);
    }
    float const titleBlock =
        titleLabel->getContentSize().height + (description ? description->getContentSize().height : 0.0f);

    // Final slot height: the lower part and the caption plus the taller of the entry rows and the
    // title block. With sh = 100, a caption of 12 and one row of 40 that is 75 + 12 + 40 = 127.
    float const hs = 0.75f * sh + caption->getContentSize().height + std::max(rowsHeight, titleBlock);

    if (objectivesTimeout > kQuestVisibleTimerMin || failTimeout > kQuestVisibleTimerMin) {
        // A fail time takes precedence when both timeouts are long enough to show, so only one
        // countdown appears.
        bool const failing = failTimeout > kQuestVisibleTimerMin;
        float const seconds = failing ? tracker->getNegativeTimeLeft() : tracker->getPositiveTimeLeft();
        CCLabelTTF* countdown = makeLabel(countdownText(seconds), CCSize(0, 0), CCTextAlignmentRight, 1, textSize,
                                          failing ? kWarningColour : kDarkColour);
        countdown->setAnchorPoint(CCPoint(1, 0.5f));
        // x and rowY still stand where the last entry ended, so the countdown continues that row
        // on the left.
        countdown->setPosition(CCPoint(x, rowY));
        slot->addChild(countdown, 1, kCountdownTag);
        CCSprite* clock = UiHelpers::frameSprite("res_time.png");
        clock->setAnchorPoint(CCPoint(1, 0.5f));
        clock->setPosition(CCPoint(x - countdown->getContentSize().width, rowY));
        slot->addChild(clock, 1, kClockTag);
    }

    float buttonWidth = 0;
    if (tracker->getState() == QuestState_Succeeded) {
        util::MenuItemSpriteExt* button = util::MenuItemSpriteExt::create(
            UiHelpers::frameSprite("but_instant_build.png"), nullptr, this,
            menu_selector(QuestScreen::onGetRewardPressed), kClickSound, false, true, false, "");
        CCSize const size = button->getContentSize();
        buttonWidth = size.width;
        button->setPosition(CCPoint(entriesRight - size.width / 2, 0.25f * sh));
        CCLabelTTF* label = makeLabel(zkutil::localize("T_GAME_QUEST_GETREWARD"), CCSize(0, 0), CCTextAlignmentCenter,
                                      0, static_cast<float>(getFontSize(12)), kRewardButtonColour);
        label->setPosition(CCPoint(size.width / 2, size.height / 2));
        float const lw2 = label->getContentSize().width;
        if (lw2 > 0) {
            label->setScale(std::min(1.0f, 0.8f * size.width / lw2));
        }
        button->addChild(label, 1);
        CCMenu* menu = CCMenu::menuWithItem(button);
        menu->setPosition(CCPoint(0, 0));
        slot->addChild(menu, 1, kRewardMenuTag);
        // The map holds a plain pointer: the button lives as long as its slot does, so an entry
        // has to go when the slot is replaced or removed.
        rewardButtons[tracker] = button;
    }

    addResourceRewards(slot, tracker, ws, caption->getPosition().x + caption->getContentSize().width, buttonWidth);

    // Stretch of the background, never below 1: with sh = 100 a height of 127 gives 127 / 133, so
    // 1, and two entry rows (167) give about 1.26. A title block of 70 with a description needs
    // (65 + 70) / 100 = 1.35.
    float g = std::max(1.0f, hs / (1.33f * sh));
    if (description) {
        // The title and the description stand together above the separator.
        g = std::max(g, (0.65f * sh + titleBlock) / sh);
    }
    for (CCSprite* piece : {left, right, middle}) {
        piece->setScaleY(g);
    }
    if (description) {
        // Centres the block between the separator and the stretched top: with sh = 100, g = 1.35
        // and a block of 70, top is (50 + 135) / 2 + 35 = 127.5, so the texts fill 57.5 to 127.5.
        float const top = (0.5f * sh + g * sh) / 2 + titleBlock / 2;
        titleLabel->setPosition(CCPoint(e, top - titleLabel->getContentSize().height / 2));
        description->setPosition(CCPoint(e, top - titleLabel->getContentSize().height));
    } else {
        titleLabel->setPosition(CCPoint(titleLabel->getPosition().x, g * 0.7f * sh));
    }
    slot->setContentSize(CCSize(ws, hs));
    return slot;
}

void QuestScreen::addResourceRewards(CCNode* slot, QuestTracker* tracker, float slotWidth, float captionRight,
                                     float buttonWidth)
{
    std::vector<eco::ResourceAmount> rewards;
    for (Reward const* r : tracker->getQuest()->rewards) {
        eco::ResourceAmount granted;
        if (r->grantsResource(&granted) && granted.resource) {
            rewards.push_back(granted);
        }
    }
    if (rewards.empty()) {
        return;
    }
    float const sh = frameSize("questslot_mid.png").height;
    float const rw = frameSize("questslot_rt.png").width;
    // Width left between the caption and the button, less two roller widths. At slotWidth 300,
    // captionRight 80, rw 10 and a button of 60 it is 140, and two plates are centred at 80 + 42 =
    // 122 and 80 + 96.6 = 176.6.
    float const room = slotWidth - (captionRight + 2 * rw) - buttonWidth;
    // Three plates fit beside the caption; further rewards are left out.
    size_t const shown = std::min<size_t>(rewards.size(), 3);
    for (size_t k = 0; k < shown; ++k) {
        CCSprite* plate = UiHelpers::frameSprite("res_count.png");
        CCSize const ps = plate->getContentSize();
        CCSprite* icon = UiHelpers::frameSprite(rewards[k].resource->getIconFrameName());
        CCSize const is = icon->getContentSize();
        float amountLeft = 0.88f * ps.width;
        std::string const digits = plateDigits(rewards[k].amount);
        if (CCLabelAtlas* amount = CCLabelAtlas::labelWithString(digits.c_str(), "images/font_01.png", 7, 11, '0')) {
            amount->setAnchorPoint(CCPoint(1, 0.5f));
            amount->setPosition(CCPoint(0.88f * ps.width, ps.height / 2));
            plate->addChild(amount, 2);
            amountLeft -= amount->getContentSize().width;
        }
        // The icon stands left of the amount, however many digits it has.
        icon->setAnchorPoint(CCPoint(0.75f, 0.5f));
        // A quarter of the icon lies right of its anchor, so the second value puts its right edge
        // at the number. Plate 100, icon 40: a number 14 wide gives min(50, 64) = 50, one 63 wide
        // gives min(50, 15) = 15.
        icon->setPosition(CCPoint(std::min(ps.width / 2, amountLeft - 0.25f * is.width), ps.height / 2));
        plate->addChild(icon, 1);
        plate->setPosition(CCPoint(captionRight + plateFraction(k, shown) * room, 0.25f * sh));
        slot->addChild(plate, 10 - static_cast<int>(k + 1), kFirstRewardPlateTag + static_cast<int>(k));
    }
}

util::MenuItemSpriteExt* QuestScreen::getRewardButton(QuestTracker* tracker) const
{
    auto it = rewardButtons.find(tracker);
    return it == rewardButtons.end() ? nullptr : it->second;
}

void QuestScreen::setCallback(CCObject* target, SEL_CallFunc selector)
{
    closeTarget = target;
    closeSelector = selector;
}

void QuestScreen::onOkPressed(CCObject*)
{
    if (closed) {
        return;
    }
    // The callback runs while the screen is still open. Should it close the screen itself, the
    // close() below returns at once.
    if (closeTarget && closeSelector) {
        (closeTarget->*closeSelector)();
    }
    audio::gameSounds.playUiSound(kClickSound, 1.0f);
    close();
}

void QuestScreen::keyBackClicked()
{
    // Every open screen hears the key; a tribute question over the screen answers it itself.
    if (!isTopUiState() || tributeQuestion) {
        return;
    }
    onOkPressed(nullptr);
}

void QuestScreen::close()
{
    if (closed) {
        return;
    }
    // Set before UiState::close(), so that anything it triggers finds the screen closed already
    // and cannot start a second round.
    closed = true;
    // Closing may remove the screen at once: it lives on until the frame ends.
    retain();
    autorelease();
    UiState::close();
    checkRateMe();
}

void QuestScreen::checkRateMe()
{
    UserProfile* profile = UserProfile::getInstance();
    int const solved = profile->getQuestsSolved();
    if (static_cast<float>(solved) == solvedAtOpening || !link.game || link.game->isTutorial() ||
        !zkutil::Config::sharedInstance()->isFeatureEnabled(CONFIG_KEY_RATEME)) {
        return;
    }
    int const first = profile->getRateMeFirstCheck();
    int const interval = profile->getRateMeCheckInterval();
    // The interval comes from the remote configuration: without a positive one only the first
    // check counts.
    bool const due = solved == first || (interval > 0 && (solved + first) % interval == 0);
    if (!due) {
        return;
    }
    zkutil::RateMe* rateMe = zkutil::RateMe::sharedInstance();
    rateMe->setIntervals(0, 0, 0, 0);
    rateMe->checkAndShow(1);
}

float QuestScreen::shownHeight() const
{
    float height = CCDirector::sharedDirector()->getWinSize().height;
    if (UserProfile::getInstance()->hasAds()) {
        height -= zkutil::AdManager::sharedInstance()->getAdSize(zkutil::AdSpotMetaBanner).height;
    }
    return height;
}

void QuestScreen::onPushed()
{
    // Centred in the room the banner leaves; it rises from below while it grows.
    CCSize const win = CCDirector::sharedDirector()->getWinSize();
    float const height = shownHeight();
    CCPoint const target((win.width - screenSize.width) / 2, (height - screenSize.height) / 2);
    // Starts one shown height below its target. In a window of 320 by 480 with a banner 50 high, a
    // screen of 272 by 168 is headed for (24, 131) and starts at y = -299.
    setPosition(CCPoint(target.x, target.y - height));
    setScale(0.75f);
    runAction(CCEaseBackIn::actionWithAction(
        CCSpawn::actionOneTwo(CCMoveTo::actionWithDuration(0.4f, target), CCScaleTo::actionWithDuration(0.4f, 1.0f))));
}

void QuestScreen::onRemoved()
{
    CCSize const win = CCDirector::sharedDirector()->getWinSize();
    // An opening animation still running would pull the screen towards its old target.
    stopAllActions();
    CCPoint const away((win.width - screenSize.width) / 2, (win.height - screenSize.height) / 2 - win.height);
    runAction(CCSequence::actionOneTwo(
        CCEaseBackOut::actionWithAction(CCSpawn::actionOneTwo(CCMoveTo::actionWithDuration(0.4f, away),
                                                              CCScaleTo::actionWithDuration(0.4f, 0.75f))),
        zkutil::CCActionSuicide<CCNode>::action()));
}

// Compares addresses and never looks into the tracker, so it can be asked about one the game has
// already deleted. False for null; link.game must be set.
bool QuestScreen::isRunning(QuestTracker const* tracker) const
{
    std::vector<QuestTracker*> const& running = link.game->getQuestHandler().getRunningQuests();
    return tracker && std::find(running.begin(), running.end(), tracker) != running.end();
}

void QuestScreen::onGetRewardPressed(CCObject* sender)
{
    if (closed || tributeQuestion) {
        return;
    }
    QuestTracker* tracker = nullptr;
    for (auto const& entry : rewardButtons) {
        if (entry.second == sender) {
            tracker = entry.first;
        }
    }
    // A tracker the game finished meanwhile is gone.
    if (!isRunning(tracker) || tracker->getState() != QuestState_Succeeded) {
        return;
    }
    auto* button = static_cast<util::MenuItemSpriteExt*>(sender);
    std::vector<eco::ResourceAmount> const tribute = tributeOf(tracker);
    if (tribute.empty()) {
        UiHelpers::showItem(button, false);
        collectReward(tracker);
        if (link.saveCurrentGame) {
            link.saveCurrentGame();
        }
        return;
    }
    eco::GlobalStock& stock = link.game->getGlobalStock();
    // Each due resource must be in stock in full, and a resource without a stock counts as
    // missing. Otherwise the tap has no effect and the button stays.
    for (eco::ResourceAmount const& due : tribute) {
        eco::Stock* s = stock.findStockFor(due.resource);
        if (!s || s->getAvailableAmount() < due.amount) {
            return;
        }
    }
    Question* question = Question::create("T_GAME_QUESTION_TRIBUTE", tribute);
    if (!question) {
        return;
    }
    tributeTracker = tracker;
    question->setAnchorPoint(CCPoint(0, 0));
    // The question is a child of this screen but covers the window, so the screen's own offset is
    // taken back: with the screen at (24, 131) it goes to (-24, -131).
    question->setPosition(CCPoint(-getPosition().x, -getPosition().y));
    question->setOkCallback(this, int_selector(QuestScreen::onTributeAccepted), 0);
    question->setCancelCallback(this, int_selector(QuestScreen::onTributeAccepted), 1);
    addChild(question, 999);
    tributeQuestion = question;
    UiHelpers::showItem(button, false);
}

void QuestScreen::onTributeAccepted(int value)
{
    // Cleared for either answer, as a set tributeQuestion blocks the back key and further reward
    // taps.
    tributeQuestion = nullptr;
    QuestTracker* tracker = tributeTracker;
    tributeTracker = nullptr;
    // Cancelled (1): the button stays hidden until the screen opens again.
    if (value != 0 || closed || !isRunning(tracker)) {
        return;
    }
    collectReward(tracker);
}

// Takes the quest out of quests, runs the reward action, then repairs the list in a fixed order:
// clear ended quests, insert new ones, rebuild the remaining slots, and start the collected slot's
// removal. A quest that is not listed is left alone.
void QuestScreen::collectReward(QuestTracker* tracker)
{
    auto found = std::find(quests.begin(), quests.end(), tracker);
    if (found == quests.end()) {
        for (found = quests.begin(); found != quests.end(); ++found) {
            if (*found && (*found)->getQuest()->id == tracker->getQuest()->id) {
                break;
            }
        }
    }
    if (found == quests.end()) {
        return;
    }
    size_t const index = static_cast<size_t>(found - quests.begin());
    // From here until removeSolvedItem the scroll layer holds one item more than quests, the
    // collected slot at index.
    quests.erase(found);
    auto button = rewardButtons.find(tracker);
    if (button != rewardButtons.end()) {
        button->second->setIsEnabled(false);
        rewardButtons.erase(button);
    }

    // The action may end the quest and its tracker, so tracker is not touched after this line.
    const bool interstitialDue = executeAction(*link.game, Action("reward", {tracker->getQuest()->id})).interstitialDue;

    // Finishing may end other quests (a quest waiting for this one): their slots stay as they
    // were, without a button.
    for (QuestTracker*& other : quests) {
        if (other && !isRunning(other)) {
            auto gone = rewardButtons.find(other);
            if (gone != rewardButtons.end()) {
                gone->second->setIsEnabled(false);
                rewardButtons.erase(gone);
            }
            // Null keeps the place, so later entries still match their slots.
            other = nullptr;
        }
    }
    // Quests the collect started join the list where a screen opened now would show them.
    size_t solvedItem = index;
    std::vector<QuestTracker*> const shown = listQuests(link.game);
    for (size_t k = 0; k < shown.size() && scrollLayer; ++k) {
        if (std::find(quests.begin(), quests.end(), shown[k]) != quests.end()) {
            continue;
        }
        // The new quest goes before the first listed quest that follows it in shown, or at the end
        // when none does. With quests A, B and shown A, N, B the result is A, N, B.
        size_t at = quests.size();
        for (size_t e = 0; e < quests.size(); ++e) {
            auto const later = std::find(shown.begin() + static_cast<std::ptrdiff_t>(k), shown.end(), quests[e]);
            if (quests[e] && later != shown.end()) {
                at = e;
                break;
            }
        }
        quests.insert(quests.begin() + static_cast<std::ptrdiff_t>(at), shown[k]);
        // The collected slot stays in the list until its animation ends.
        size_t const item = at < solvedItem ? at : at + 1;
        if (at < solvedItem) {
            ++solvedItem;
        }
        scrollLayer->insertItem(static_cast<unsigned int>(item), createQuestSlot(shown[k], slotSize.width));
    }
    // The other slots show the game after the collect.
    if (scrollLayer) {
        int const count = static_cast<int>(scrollLayer->getItemCount());
        for (int j = count - 1; j >= 0; --j) {
            if (static_cast<size_t>(j) == solvedItem) {
                continue;
            }
            // Items above the collected slot are one ahead of quests: with solvedItem 1, item 2
            // shows quests[1].
            size_t const entry =
                static_cast<size_t>(j) > solvedItem ? static_cast<size_t>(j) - 1 : static_cast<size_t>(j);
            if (entry < quests.size() && quests[entry]) {
                // The old button goes with the old slot; createQuestSlot enters a new one only for
                // a finished quest.
                rewardButtons.erase(quests[entry]);
                scrollLayer->replaceItem(static_cast<unsigned int>(j), createQuestSlot(quests[entry], slotSize.width));
            }
        }
        // Last of the list changes, as solvedItem has to stay a valid index through the insertions
        // and replacements above.
        scrollLayer->removeSolvedItem(static_cast<unsigned int>(solvedItem));
    }
    audio::gameSounds.playUiSound(kCollectSound, 1.0f);
    // The game counted the reward for the interstitials.
    if (interstitialDue) {
        zkutil::AdManager::sharedInstance()->requestAd(zkutil::AdSpotInterstitial);
    }
}

}  // namespace scenes
}  // namespace game
