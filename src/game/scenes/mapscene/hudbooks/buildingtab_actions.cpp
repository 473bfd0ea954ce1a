// The actions of the building info screen: build (hand a placement to the map scene), instant
// build for prestige, and unlocking a class with prestige for every game.
#include <algorithm>

#include "game/action.h"
#include "game/construction_actions.h"
#include "game/eco/globalstock.h"
#include "game/gameinstance.h"
#include "game/map/building.h"
#include "game/map/buildingclass.h"
#include "game/scenes/bookmenu.h"
#include "game/scenes/hintscreen.h"
#include "game/scenes/mapscene/hudbooks/buildingtab.h"
#include "game/scenes/mapscene/hudlayer.h"
#include "game/scenes/question.h"
#include "kelmora/buildings/fields.h"
#include "kelmora/buildings/vineyard.h"

using namespace cocos2d;

namespace game {
namespace scenes {

// The question hangs on the open info screen, so without one nothing is asked. With okShown the OK
// button leads to doUnlockBuilding; otherwise the question only tells the player what is lacking,
// and no callback is set.
void BuildingTab::askQuestion(std::string const& textKey, std::vector<eco::ResourceAmount> const& costs, bool okShown)
{
    if (!infoScreen) {
        return;
    }
    Question* question = Question::create(textKey, costs);
    if (!question) {
        return;
    }
    question->showOkButton(okShown);
    if (okShown) {
        question->setOkCallback(this, int_selector(BuildingTab::doUnlockBuilding), 0);
    }
    question->setAnchorPoint(CCPoint(0, 0));
    // A child's position counts from its parent's corner. Taking the screen's own position off
    // again puts the question's corner at the origin of the screen's parent: a screen at (70, 30)
    // gives (-70, -30).
    question->setPosition(CCPoint(-infoScreen->getPosition().x, -infoScreen->getPosition().y));
    infoScreen->addChild(question, 999);
}

void BuildingTab::handOnPlacement(std::vector<eco::ResourceAmount> const& costs, bool instant)
{
    CCAssert(infoBuilding, "upcomingBuilding");
    if (!infoBuilding) {
        return;
    }
    // Set before anything closes: placementBuild and instantBuild both return when it is set, so a
    // second press cannot hand on a second placement. disablePlacementMode clears it.
    placementStarted = true;
    // Closing the book ends this tab: keep it for the rest of the call.
    retain();
    autorelease();
    map::BuildingClass const* c = infoBuilding->getClass();
    // The type id is copied, and the HUD looked up, while the book is still open, because both are
    // used around closeBook().
    std::string const objectTypeId = infoBuilding->getObjectTypeId();
    mapscene::HudLayer* hud = getHud();
    // The two field kinds close the book before their placement begins, while other buildings
    // begin theirs first and close the book afterwards. Keep each order when adding a kind.
    if (dynamic_cast<kelmora::Vinefield const*>(c)) {
        closeBook();
        if (hud) {
            hud->beginVinefieldPlacement(costs);
        }
    } else if (dynamic_cast<kelmora::Cornfield const*>(c)) {
        closeBook();
        if (hud) {
            hud->beginCornfieldPlacement(costs);
        }
    } else {
        if (hud) {
            hud->beginBuildingPlacement(c, objectTypeId, costs, instant);
        }
        closeBook();
    }
}

void BuildingTab::placementBuild(CCObject*)
{
    GameInstance* game = getGame();
    if (!infoBuilding || !game) {
        return;
    }
    // The model's order for the class says what the placement costs.
    PlacementOrder const order = PlacementOrder::forClass(*infoBuilding->getClass(), 0, 0);
    if (!priceHeld(*game, order.costs)) {
        askQuestion("T_GAME_QUESTION_NOGOLD", order.costs, false);
        return;
    }
    if (placementStarted) {
        return;
    }
    handOnPlacement(order.costs, order.instant);
}

void BuildingTab::instantBuild(CCObject*)
{
    GameInstance* game = getGame();
    if (!infoBuilding || !game) {
        return;
    }
    // instantCost was set by buildInfoScreen for the class on show, so the price checked here is
    // the one on the upper panel.
    if (!priceHeld(*game, {instantCost})) {
        askQuestion("T_GAME_QUESTION_NOPRESTIGE", {instantCost}, false);
        return;
    }
    if (placementStarted) {
        return;
    }
    handOnPlacement({instantCost}, true);
}

void BuildingTab::onUnlockButton(CCObject*)
{
    GameInstance* game = getGame();
    if (!infoBuilding || !game) {
        return;
    }
    std::vector<eco::ResourceAmount> const& costs = infoBuilding->getClass()->getUnlockCosts();
    // The query only decides the text and whether OK is offered. doUnlockBuilding executes the
    // same action later and checks its result anew.
    bool const affordable = queryAction(*game, Action("unlock", {infoBuilding->getClass()->getTypeId()})).ok();
    askQuestion(affordable ? "T_GAME_QUESTION_PAYPRESTIGE" : "T_GAME_QUESTION_NOPRESTIGE", costs, affordable);
}

void BuildingTab::doUnlockBuilding(int)
{
    GameInstance* game = getGame();
    if (!infoBuilding || !game) {
        return;
    }
    map::BuildingClass const* c = infoBuilding->getClass();
    // A refused unlock leaves the screen and the book as they are.
    if (!executeAction(*game, Action("unlock", {c->getTypeId()})).ok()) {
        return;
    }
    retain();
    autorelease();
    BookMenu* book = getBookMenu();
    mapscene::HudLayer* hud = getHud();
    int tabIndex = 0;
    if (book) {
        std::vector<Tab*> const& tabs = book->getTabs();
        // The index is taken while the book still exists, so that the menu opened below can show
        // the same tab and site again, now built from the changed state.
        tabIndex = static_cast<int>(std::find(tabs.begin(), tabs.end(), this) - tabs.begin());
    }
    int const site = getCurrentSite();
    if (infoScreen) {
        InfoScreen* screen = infoScreen;
        // The member is cleared before close(), because the screen's close callback is
        // disablePlacementMode, which would otherwise close the same screen a second time.
        infoScreen = nullptr;
        screen->close();
    }
    closeBook();
    if (hud) {
        hud->showBuildMenu(tabIndex, site);
    }
}

// Serves both as the screen's close callback and, through onBackButton, as the way to close it.
// Clearing infoScreen before close() makes the nested call find null and stop there.
void BuildingTab::disablePlacementMode(int)
{
    placementStarted = false;
    CCAssert(infoBuilding, "upcomingBuilding");
    if (infoScreen) {
        InfoScreen* screen = infoScreen;
        infoScreen = nullptr;
        screen->close();
    }
}

void BuildingTab::onBackButton(CCObject*)
{
    disablePlacementMode();
}

}  // namespace scenes
}  // namespace game
