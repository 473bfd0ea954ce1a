// The HUD's status displays: resource counters, the fast-forward countdown, the season clock,
// the merchant badge, quest hints and the quest button, unlock highlights and the scenario
// events.
#include <cmath>
#include <memory>

#include "CCActionEase.h"
#include "CCActionInstant.h"
#include "CCActionInterval.h"
#include "CCDirector.h"
#include "CCLabelAtlas.h"
#include "CCMenu.h"
#include "CCSprite.h"
#include "CCSpriteFrameCache.h"
#include "game/audio/gamesounds.h"
#include "game/buttonhandler.h"
#include "game/eco/globalstock.h"
#include "game/gameinstance.h"
#include "game/map/building.h"
#include "game/map/buildingclass.h"
#include "game/map/tilemap.h"
#include "game/quests/quest_tracker.h"
#include "game/scenes/hintscreen.h"
#include "game/scenes/mapscene/hudactions.h"
#include "game/scenes/mapscene/hudlayer.h"
#include "game/scenes/mapscene/mapscene.h"
#include "game/scenes/mapscene/tilemaplayer.h"
#include "game/scenes/mapscene_link.h"
#include "game/scenes/scenariofinishedhintscreen.h"
#include "game/scenes/uihelpers.h"
#include "game/season.h"
#include "game/theme.h"
#include "game/userprofile.h"
#include "kelmora/achievements.h"
#include "util/menuitemspriteext.h"
#include "util/numberlabel.h"

using namespace cocos2d;

namespace game {
namespace scenes {
namespace mapscene {

namespace {

const float kPi = 3.14159265358979f;

CCSize winSize()
{
    return CCDirector::sharedDirector()->getWinSize();
}

// The frame cache returns null for an unknown name, so pictures that may not exist are tested here
// before use.
bool hasFrame(std::string const& name)
{
    return CCSpriteFrameCache::sharedSpriteFrameCache()->spriteFrameByName(name.c_str()) != nullptr;
}

// Gives 0 without a game, for an unknown resource name and when no stock exists for it. The cast
// drops the fraction, so 12.9 is shown as 12.
int available(GameInstance* game, char const* resource)
{
    eco::Resource const* r = eco::Resource::findByName(resource);
    eco::Stock* stock = game && r ? game->getGlobalStock().findStockFor(r) : nullptr;
    return stock ? static_cast<int>(stock->getAvailableAmount()) : 0;
}

}  // namespace

// ---- counters ----

void HudLayer::buildCounters()
{
    const CCSize win = winSize();
    const float c = UiHelpers::frameSprite("book_build_res.png")->getContentSize().width;
    // The offset of the first row, in heights of the counter background. Without ads and with a
    // background 40 high, the three rows are centred 30, 70 and 110 below the top edge.
    const float t = UserProfile::getInstance()->hasAds() ? 0.5f : 0.75f;
    char const* icons[] = {"res_prestige+.png", "res_coins.png", "res_workless.png"};
    // Pointers to the members, in the order of the icons, so one loop can fill all three.
    NumberLabel** counters[] = {&prestigeCounter, &goldCounter, &workersCounter};
    float i = 0;
    for (int r = 0; r < 3; ++r) {
        CCSprite* background = UiHelpers::frameSprite("onscreen_count.png");
        background->setAnchorPoint(CCPoint(1, 0.5f));
        NumberLabel* label = NumberLabel::create(icons[r]);
        if (!label) {
            // The member is not set for a row without a label, which is why each counter is tested
            // before use here and in the handlers.
            continue;
        }
        const CCSize b = background->getContentSize();
        label->setAnchorPoint(CCPoint(1, 0.5f));
        // The label is anchored at its right end and reaches past the background by half the width
        // of the build picture.
        label->setPosition(CCPoint(b.width + c / 2, b.height / 2));
        background->addChild(label, r == 0 ? 0 : 2);
        *counters[r] = label;
        // Only the first row's icon sets the inset, and the later rows reuse it so that their
        // right edges line up.
        if (r == 0 && label->getIcon()) {
            i = label->getIcon()->getContentSize().width;
        }
        background->setPosition(CCPoint(win.width - 0.75f * i, win.height - (t + r) * b.height));
        addChild(background, 2);
    }
    if (prestigeCounter) prestigeCounter->setNumber(available(game, "prestige"));
    if (goldCounter) goldCounter->setNumber(available(game, "coins"));
    if (workersCounter) {
        map::TileMap* map = game ? game->getTileMap() : nullptr;
        workersCounter->countNumber = false;
        // The number is the jobless townies and the limit is all workers; both are 0 without a
        // map.
        workersCounter->setNumber(map ? map->countJoblessUnits("townie") : 0);
        workersCounter->setLimit(map ? map->countWorkers() : 0);
    }
}

// The arguments are ignored and both amounts read afresh, so it does not matter which stock or
// resource changed. changeNumber is used for later changes, setNumber only for the first value.
void HudLayer::onResourceAmountChanged(eco::Stock const*, float, float)
{
    if (goldCounter) goldCounter->changeNumber(available(game, "coins"));
    if (prestigeCounter) prestigeCounter->changeNumber(available(game, "prestige"));
}

// Counts anew on the map instead of adding or subtracting one, so the unit events may come in any
// order or more than once. Without a map the old numbers stay.
void HudLayer::refreshWorkerCount()
{
    map::TileMap* map = game ? game->getTileMap() : nullptr;
    if (!workersCounter || !map) {
        return;
    }
    workersCounter->changeNumber(map->countJoblessUnits("townie"));
    workersCounter->changeLimit(map->countWorkers());
}

void HudLayer::onUnitWillBeAssigned(map::Unit*, map::Building*, map::UnitClass*)
{
    refreshWorkerCount();
}

void HudLayer::onUnitAssigned(map::Unit*, map::Building*, map::UnitClass*)
{
    refreshWorkerCount();
}

void HudLayer::onUnitDeassigned(map::Unit*, map::Building*)
{
    refreshWorkerCount();
}

void HudLayer::onBuildingConstructed(map::Building*)
{
    if (game) kelmora::achievements::onPopulationChanged(game);
    refreshWorkerCount();
}

void HudLayer::onBuildingsChanged()
{
    // The achievements look at the population as well, so they are told here and on a finished
    // building, but not when units merely change their work.
    if (game) kelmora::achievements::onPopulationChanged(game);
    refreshWorkerCount();
}

// ---- fast-forward countdown ----

void HudLayer::updateFastForwardLabel()
{
    if (!pSpeedItem || !buttonMenu || !game) {
        return;
    }
    // During a pause or a screenshot the countdown and badge are created fully transparent rather
    // than left out.
    const unsigned char opacity = (ingamePause || screenshotRunning) ? 0 : 255;
    // The button carries either the countdown or the badge, never both; the two tags are used to
    // find and remove the one that no longer fits.
    if (game->getFastForward() > 0) {
        pSpeedItem->removeChildByTag(kFastForwardBadgeTag, true);
        pSpeedItem->removeChildByTag(kFastForwardCountdownTag, true);
        // The label is built anew on each call, so it takes the current seconds and opacity. The
        // atlas starts at '0' with cells of 7 by 11, so the text is limited to characters from
        // there on.
        CCLabelAtlas* label = CCLabelAtlas::labelWithString(std::to_string(shownFastForwardSeconds).c_str(),
                                                            "images/font_01.png", 7, 11, '0');
        if (!label) {
            return;
        }
        const CCSize size = pSpeedItem->getContentSize();
        label->setAnchorPoint(CCPoint(0.5f, 0.5f));
        label->setPosition(CCPoint(0.73f * size.width, 0.28f * size.height));
        label->setOpacity(opacity);
        pSpeedItem->addChild(label, 1, kFastForwardCountdownTag);
    } else {
        pSpeedItem->removeChildByTag(kFastForwardCountdownTag, true);
        // The badge does not change while fast-forward is off, so an existing one is kept.
        if (!pSpeedItem->getChildByTag(kFastForwardBadgeTag)) {
            CCSprite* badge = UiHelpers::frameSprite("but_ffwd_prestige.png");
            badge->setAnchorPoint(CCPoint(0, 0));
            badge->setPosition(CCPoint(0, 0));
            badge->setOpacity(opacity);
            pSpeedItem->addChild(badge, 1, kFastForwardBadgeTag);
        }
    }
}

// ---- season clock ----

void HudLayer::updateSeasonIcon(bool animated)
{
    CCAssert(pBuildItem, "pBuildItem");
    if (!pBuildItem || !game) {
        return;
    }
    // The clock has two faces. With a season it is large and has season markers and an arrow;
    // without one it is small and shows the theme's icon. seasonDrawn remembers which face is up,
    // so the markers are added once and the change between faces is animated once.
    Season const* s = game->getSeason();
    Theme const* th = game->getTheme();
    bool isNew = false;
    if (!seasonClock) {
        seasonClock = UiHelpers::frameSprite("seasons_clock.png");
        const CCSize cs = seasonClock->getContentSize();
        const CCPoint b = pBuildItem->getPosition();
        // The clock is a child of this layer and not of the menu, so the menu's own height is
        // added to that of the build item.
        const float menuY = buttonMenu ? buttonMenu->getPosition().y : 0;
        seasonClock->setAnchorPoint(CCPoint(0.5f, 0.5f));
        seasonClock->setPosition(CCPoint(b.x - cs.width / 2, b.y + 1.3f * cs.height + menuY));
        const float target = s ? 0.75f : 0.5f;
        if (animated) {
            seasonClock->setScale(0);
            seasonClock->runAction(CCScaleTo::actionWithDuration(1.0f, target));
        } else {
            seasonClock->setScale(target);
        }
        // Kept until removeSeasonClock, which gives back this reference together with those of the
        // arrow and the theme icon.
        seasonClock->retain();
        addChild(seasonClock, 2);
        // A new clock already gets its final size above, so the resizing steps below leave it
        // alone.
        isNew = true;
    }
    const CCSize cs = seasonClock->getContentSize();
    if (s) {
        // The clock was up without a season and grows now from 0.5 to 0.75.
        if (!isNew && !seasonDrawn) {
            if (animated) {
                seasonClock->runAction(CCEaseBackOut::actionWithAction(CCScaleTo::actionWithDuration(1.0f, 0.75f)));
            } else {
                seasonClock->setScale(0.75f);
            }
        }
        if (!seasonDrawn) {
            int k = 0;
            for (Season const* season : Season::getInstances()) {
                CCSprite* marker = UiHelpers::frameSprite(season->getIcon());
                // Clock angles run clockwise from the top, so sine gives x and cosine gives y. An
                // angle of 90 puts the marker at 0.95 of the width and half the height.
                const float a = season->getClockAngle() * kPi / 180.0f;
                marker->setAnchorPoint(CCPoint(0.5f, 0.5f));
                marker->setPosition(CCPoint(cs.width / 2 + 0.45f * std::sin(a) * cs.width,
                                            cs.height / 2 + 0.45f * std::cos(a) * cs.height));
                if (animated) {
                    marker->setScale(0);
                    marker->runAction(CCSequence::actionOneTwo(
                        CCDelayTime::actionWithDuration(k * 0.25f),
                        CCEaseBackOut::actionWithAction(CCScaleTo::actionWithDuration(1.0f, 0.5f))));
                } else {
                    marker->setScale(0.5f);
                }
                seasonClock->addChild(marker);
                ++k;
            }
            // Both ways out of the season face, the branch without a season and removeSeasonClock,
            // clear the arrow, so an old one here would mean a lost reference.
            CCAssert(season_clock_arrow == nullptr, "season_clock_arrow == NULL");
            season_clock_arrow = UiHelpers::frameSprite("season_arrow.png");
            season_clock_arrow->setAnchorPoint(CCPoint(0.5f, 0.5f));
            season_clock_arrow->setPosition(CCPoint(cs.width / 2, cs.height / 2));
            seasonClock->addChild(season_clock_arrow, 5);
            season_clock_arrow->retain();
            CCAssert(season_clock_arrow, "season_clock_arrow");
            // Only a first value: updateSeasonArrow at the end of this branch turns the arrow to
            // the progress of the season.
            season_clock_arrow->setRotation(s->getClockAngle());
        }
        if (seasonThemeIcon) {
            seasonThemeIcon->stopAllActions();
            if (animated) {
                seasonThemeIcon->runAction(
                    CCSequence::actionOneTwo(CCFadeOut::actionWithDuration(1.0f), RemoveNodeAction::create()));
            } else {
                seasonThemeIcon->removeFromParentAndCleanup(true);
            }
            // The clock still holds the icon as its child, so the fade can run to its end after
            // the HUD has let go.
            seasonThemeIcon->release();
            seasonThemeIcon = nullptr;
        }
        seasonDrawn = true;
        lastSeason = s;
        lastTheme = th;
        updateSeasonArrow();
        return;
    }
    // Read before seasonDrawn is cleared below, as the theme icon's timing depends on it too.
    const bool hadSeason = seasonDrawn;
    if (!isNew && hadSeason) {
        seasonClock->stopAllActions();
        if (animated) {
            seasonClock->runAction(CCEaseBackIn::actionWithAction(CCScaleTo::actionWithDuration(1.0f, 0.5f)));
            CCArray* children = seasonClock->getChildren();
            // Walking upwards is fine here, because the children are only given actions and leave
            // the array later, when their fade has ended.
            for (unsigned int i = 0; children && i < children->count(); ++i) {
                auto* child = static_cast<CCNode*>(children->objectAtIndex(i));
                if (child == seasonThemeIcon) continue;
                child->runAction(
                    CCSequence::actionOneTwo(CCFadeOut::actionWithDuration(1.0f), RemoveNodeAction::create()));
            }
        } else {
            seasonClock->setScale(0.5f);
            CCArray* children = seasonClock->getChildren();
            // Children are removed at once here, so the loop runs backwards: a removal does not
            // shift the entries still to come.
            for (unsigned int i = children ? children->count() : 0; i-- > 0;) {
                auto* child = static_cast<CCNode*>(children->objectAtIndex(i));
                if (child != seasonThemeIcon) child->removeFromParentAndCleanup(true);
            }
        }
    }
    // Drops only the HUD's reference and pointer. When animated, the arrow stays a child of the
    // clock until it has faded out.
    CC_SAFE_RELEASE_NULL(season_clock_arrow);
    // With the same theme and its icon already up, nothing is touched, so a repeated call does not
    // restart the fade.
    if (hadSeason || th != lastTheme || !seasonThemeIcon) {
        if (seasonThemeIcon) {
            seasonThemeIcon->stopAllActions();
            if (animated) {
                // The old icon waits 2 seconds before fading, which matches the delay of the new
                // icon below, so the two cross over. After a season there is no old icon to wait
                // for and the new one starts at once.
                seasonThemeIcon->runAction(CCSequence::actions(CCDelayTime::actionWithDuration(2.0f),
                                                               CCFadeOut::actionWithDuration(1.0f),
                                                               RemoveNodeAction::create(), nullptr));
            } else {
                seasonThemeIcon->removeFromParentAndCleanup(true);
            }
            seasonThemeIcon->release();
            seasonThemeIcon = nullptr;
        }
        // A theme without a picture leaves the clock empty. seasonThemeIcon then stays null, so
        // the next call tries again.
        if (th && hasFrame(th->getIcon())) {
            seasonThemeIcon = UiHelpers::frameSprite(th->getIcon());
            seasonThemeIcon->setScale(1.0f);
            seasonThemeIcon->setAnchorPoint(CCPoint(0.5f, 0.5f));
            seasonThemeIcon->setPosition(CCPoint(cs.width / 2, cs.height / 2));
            if (animated) {
                seasonThemeIcon->setOpacity(0);
                seasonThemeIcon->runAction(CCSequence::actionOneTwo(
                    CCDelayTime::actionWithDuration(hadSeason ? 0.0f : 2.0f), CCFadeIn::actionWithDuration(1.0f)));
            }
            seasonThemeIcon->retain();
            seasonClock->addChild(seasonThemeIcon, 1);
        }
    }
    seasonDrawn = false;
    lastSeason = nullptr;
    lastTheme = th;
}

// During its season the arrow moves from halfway between the previous and the current marker to
// halfway between the current and the next one. It therefore does not jump when the season
// changes.
void HudLayer::updateSeasonArrow()
{
    Season const* s = game ? game->getSeason() : nullptr;
    if (!s || !season_clock_arrow) {
        return;
    }
    const float d = s->getDuration();
    const float c = game->getSeasonCountdown();
    // The countdown holds the time left: with a duration of 200 and 50 left, progress is 0.75. A
    // season without duration keeps the arrow at its start.
    const float progress = d > 0 ? (d - c) / d : 0.0f;
    float b = s->getClockAngle();
    // A missing neighbour counts as the season's own angle, so that half of the way has no length.
    const float p = s->getPrevious() ? s->getPrevious()->getClockAngle() : b;
    float n = s->getNext() ? s->getNext()->getClockAngle() : b;
    // The angles must rise from previous to next, or the arrow would sweep backwards through the
    // top. For a season at 0 between 270 and 90 they become 270, 360 and 450, so the arrow goes
    // from 315 to 405 and stands at 382.5 with progress 0.75.
    if (b < p) {
        b += 360;
        n += 360;
    }
    const float start = (p + b) / 2;
    // Covers the other crossing, where the next season lies past the top: 270 followed by 0 makes
    // the next angle 360.
    if (n < b) {
        n += 360;
    }
    const float end = (b + n) / 2;
    season_clock_arrow->setRotation(start + progress * (end - start));
}

// Takes each node from its parent and gives up the HUD's own reference.
void HudLayer::removeSeasonClock()
{
    if (season_clock_arrow) {
        season_clock_arrow->removeFromParentAndCleanup(true);
        CC_SAFE_RELEASE_NULL(season_clock_arrow);
    }
    if (seasonThemeIcon) {
        seasonThemeIcon->removeFromParentAndCleanup(true);
        CC_SAFE_RELEASE_NULL(seasonThemeIcon);
    }
    if (seasonClock) {
        seasonClock->removeFromParentAndCleanup(true);
        CC_SAFE_RELEASE_NULL(seasonClock);
    }
    // Makes the next updateSeasonIcon add the markers and arrow again; otherwise it would take the
    // new, empty clock for a finished one.
    seasonDrawn = false;
}

void HudLayer::onSeasonChanged(Season const*, Season const*)
{
    // The arguments are not needed, since updateSeasonIcon reads season and theme from the game. A
    // theme change while a season runs only updates lastTheme, because the season's face goes
    // first.
    updateSeasonIcon(true);
}

void HudLayer::onThemeChanged(Theme const*, Theme const*)
{
    updateSeasonIcon(true);
}

// ---- merchant badge ----

void HudLayer::addTraderBadge(util::MenuItemSpriteExt* economyItem)
{
    const CCSize size = economyItem->getContentSize();
    // The HUD takes no reference of its own here: the badge lives as a child of the economy item,
    // and the pointer is good only as long as that item keeps it.
    traderBadge = UiHelpers::frameSprite("but_trader.png");
    traderBadge->setAnchorPoint(CCPoint(0.5f, 0.5f));
    traderBadge->setPosition(CCPoint(1.05f * size.width, 0.3f * size.height));
    economyItem->addChild(traderBadge, 1);
    settleTraderBadge();
}

// Hiding or showing the bar stops the badge's growing and shrinking: it takes the size the
// merchant's state gives it, or a merchant who came while a screen was open would stay unseen.
void HudLayer::settleTraderBadge()
{
    if (!traderBadge) {
        return;
    }
    const bool inTown = game && game->getMerchant().getState() == eco::MerchantState_Available;
    // The two sizes set here are the same values the arrival and departure handlers compare with,
    // so a badge already settled is not animated again.
    traderBadge->setScale(inTown ? kTraderBadgeScale : 0.0f);
}

void HudLayer::onMerchantArrived()
{
    // A badge at full size is already announced, so neither the animation nor the sound is
    // repeated.
    if (mapState != 0 || !traderBadge || traderBadge->getScale() == kTraderBadgeScale) {
        return;
    }
    traderBadge->setScale(0);
    traderBadge->stopAllActions();
    traderBadge->runAction(CCEaseElasticOut::actionWithAction(CCScaleTo::actionWithDuration(1.0f, kTraderBadgeScale)));
    audio::gameSounds.playUiSound("sfx_messages_merchant_arrives", 1.0f);
}

void HudLayer::onMerchantLeavingSoon()
{
    if (mapState != 0 || !traderBadge) {
        return;
    }
    // Puts the badge at full size first, as the arrival animation may still be under way when the
    // warning comes.
    traderBadge->setScale(kTraderBadgeScale);
    traderBadge->stopAllActions();
    // One beat takes 2 seconds: down to 95 percent of the size and half opacity, then back. It
    // repeats until another handler calls stopAllActions.
    traderBadge->runAction(CCRepeatForever::actionWithAction(CCSequence::actionOneTwo(
        CCEaseSineIn::actionWithAction(CCSpawn::actionOneTwo(
            CCScaleTo::actionWithDuration(1.0f, 0.95f * kTraderBadgeScale), CCFadeTo::actionWithDuration(1.0f, 128))),
        CCEaseSineOut::actionWithAction(CCSpawn::actionOneTwo(CCScaleTo::actionWithDuration(1.0f, kTraderBadgeScale),
                                                              CCFadeTo::actionWithDuration(1.0f, 255))))));
}

void HudLayer::onMerchantLeft()
{
    // At size 0 the badge is already gone and has nothing to shrink from.
    if (mapState != 0 || !traderBadge || traderBadge->getScale() == 0.0f) {
        return;
    }
    traderBadge->setScale(kTraderBadgeScale);
    traderBadge->stopAllActions();
    traderBadge->runAction(CCEaseBackIn::actionWithAction(CCScaleTo::actionWithDuration(0.5f, 0)));
}

// ---- quests ----

HintScreen* HudLayer::openQuestHint(std::string const& textKey, std::string const& icon, bool fallBackToNew,
                                    std::string const& avatar)
{
    // Builds the hint and puts it in the queue of screens instead of showing it at once, so it may
    // wait behind others. The result is null when no hint could be made, and callers have to check
    // it before adding to it.
    HintScreen* hint = HintScreen::create(textKey);
    if (!hint) {
        return nullptr;
    }
    hint->setAnchorPoint(CCPoint(0, 0));
    // Cancels the HUD's own offset: with the HUD at height 30, the hint sits at -30 in the HUD's
    // coordinates.
    hint->setPosition(CCPoint(-getPosition().x, -getPosition().y));
    // The wanted picture comes first, then the avatar's "new" picture if the caller allows it; if
    // neither exists, the hint keeps the image it was created with.
    if (hasFrame(icon)) {
        hint->setImage(icon);
    } else if (fallBackToNew && hasFrame("quest_" + avatar + "_new.png")) {
        hint->setImage("quest_" + avatar + "_new.png");
    }
    queueUiState(hint);
    return hint;
}

namespace {
std::string avatarOf(Quest const* quest)
{
    return quest->avatar.empty() ? std::string("client") : quest->avatar;
}
}  // namespace

void HudLayer::announceQuestStart(QuestTracker* tracker)
{
    Quest const* quest = tracker ? tracker->getQuest() : nullptr;
    // The insert stands last, so a tracker is marked as announced only if it has a quest and is
    // not finished. For one already in the set, insert reports false and the start is not told
    // twice.
    if (!quest || tracker->isFinished() || !questsAnnounced.insert(tracker).second) {
        return;
    }
    if (!quest->startedNotification.empty()) {
        const std::string avatar = avatarOf(quest);
        HintScreen* hint = openQuestHint(quest->startedNotification, "quest_" + avatar + "_new.png", false, avatar);
        // A start hint waiting behind other screens says what to do: once the player has
        // collected the quest's reward it tells of things done, and it is dropped. A quest that
        // ends by itself keeps its hint, which is its message, and so does one that failed.
        if (hint && !quest->finishesInstantly()) {
            // The flag is shared between the hint's check and startHintsWaiting. The hint captures
            // its own shared pointer, so the flag outlives the map entry that onQuestFinished
            // erases.
            auto collected = std::make_shared<bool>(false);
            startHintsWaiting[tracker] = collected;
            hint->setOutdatedWhen([collected] { return *collected; });
        }
    }
}

void HudLayer::onQuestStarted(QuestTracker* tracker)
{
    announceQuestStart(tracker);
    updateQuestButton();
}

void HudLayer::onQuestStateChanged(QuestTracker* tracker, QuestState state)
{
    Quest const* quest = tracker ? tracker->getQuest() : nullptr;
    // A quest whose objectives (or fail conditions) hold at its start ends before its start is
    // told, and one that ends at once is told nothing more: its start hint comes first.
    if (quest && (state == QuestState_Succeeded || state == QuestState_Failed)) {
        announceQuestStart(tracker);
    }
    if (quest && state == QuestState_Succeeded) {
        // A quest that finishes by itself leaves no reward to collect, so the quest button is not
        // highlighted for it.
        if (!quest->finishesInstantly()) {
            buttonHandler.addHighlight("BTN_HUD_QUESTS");
        }
        if (!quest->successNotification.empty()) {
            const std::string avatar = avatarOf(quest);
            openQuestHint(quest->successNotification, "quest_" + avatar + "_done.png", true, avatar);
            audio::gameSounds.playUiSound("sfx_messages_sidequest_completed", 1.0f);
        }
    } else if (quest && state == QuestState_Failed && !quest->failedNotification.empty()) {
        const std::string avatar = avatarOf(quest);
        openQuestHint(quest->failedNotification, "quest_" + avatar + "_failed.png", true, avatar);
    }
    updateQuestButton();
}

void HudLayer::onQuestFinished(QuestTracker* tracker)
{
    // Forgetting the tracker keeps the set from holding a stale pointer, and lets the same address
    // be announced again if it is used for another quest.
    questsAnnounced.erase(tracker);
    auto waiting = startHintsWaiting.find(tracker);
    if (waiting != startHintsWaiting.end()) {
        // Collected: the reward of a quest that succeeded.
        *waiting->second = tracker && tracker->getState() == QuestState_Succeeded;
        // The flag has been written by now, and a hint still in the queue reads it through its own
        // copy.
        startHintsWaiting.erase(waiting);
    }
    // The quest handler's content hook has counted it for the achievements.
    updateQuestButton();
}

bool HudLayer::anyQuestNeedsAttention() const
{
    if (!game) {
        return false;
    }
    // A visible quest that is no longer waiting asks for attention while unseen, and again once it
    // has succeeded. One that was seen and is still running does not.
    for (QuestTracker* tracker : game->getQuestHandler().getRunningQuests()) {
        Quest const* quest = tracker->getQuest();
        if (tracker->getState() != QuestState_Waiting && quest && quest->visible &&
            (tracker->getState() == QuestState_Succeeded || !tracker->isSeen())) {
            return true;
        }
    }
    return false;
}

void HudLayer::updateQuestButton()
{
    if (pQuestsItem) {
        // Worked out from all running quests at each call, so the handlers need not keep track of
        // which quest started the twinkling.
        pQuestsItem->setTwinkling(anyQuestNeedsAttention());
    }
}

// ---- unlocks ----

void HudLayer::onKeyUnlocked(std::string const& key)
{
    if (!game) {
        return;
    }
    for (map::BuildingClass const* c : TypeRegistry<std::string, map::BuildingClass const>::getInstances()) {
        std::set<std::string> const& required = c->getRequiredKeys();
        // A building counts as new only if it needs this key and all its other keys are open too.
        // If it needs A and B, unlocking A does nothing while B is locked, and unlocking B then
        // highlights it. The game must already count the key as unlocked when this runs.
        if (!required.count(key) || !game->areKeysUnlocked(required.begin(), required.end())) {
            continue;
        }
        const std::string& id = c->getTypeId();
        if (game->isKeyDisallowed(id)) {
            continue;
        }
        // Disallowing "buildings" blocks them all, except those whose own id is allowed.
        if (game->isKeyDisallowed("buildings") && !game->isKeyAllowed(id)) {
            continue;
        }
        // Three highlights lead the player along: the build button of the HUD and the two names
        // under which the building itself is marked.
        buttonHandler.addHighlight(id);
        buttonHandler.addHighlight("BTN_" + id);
        buttonHandler.addHighlight("BTN_HUD_BUILD");
    }
}

// ---- scenario ----

void HudLayer::onCenterToCastle()
{
    TileMapLayer* layer = mapScene ? mapScene->getTileMapLayer() : nullptr;
    map::TileMap* map = game ? game->getTileMap() : nullptr;
    if (!layer) {
        return;
    }
    // The first placed building of the headquarters type is taken. Without a map or such a
    // building this stays null, and scrollTo is called with null.
    map::MapObject* castle = nullptr;
    if (map) {
        for (map::TileMap::PlacedBuilding const& placed : map->getPlacedBuildings()) {
            if (placed.buildingClass && placed.buildingClass->getTypeId() == "building_hq") {
                castle = placed.building;
                break;
            }
        }
    }
    layer->scrollTo(castle);
}

void HudLayer::onScenarioFinished()
{
    // Fast-forward is stopped first, so the game no longer runs at speed when the autosave is
    // requested and the end screen is queued.
    stopFastForward();
    requestAutosave();
    ScenarioFinishedHintScreen::queueOn(this, makeLink());
    // The end screen says so when the profile did not take the finished scenario.
    profileFailureTold = profileFailureTold || UserProfile::getInstance()->lastSaveFailed();
}

}  // namespace mapscene
}  // namespace scenes
}  // namespace game
