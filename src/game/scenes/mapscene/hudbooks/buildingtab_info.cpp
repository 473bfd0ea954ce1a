// The building info screen of the build menu: name, picture on a landscape, what the building
// stores, makes, houses or adds as decoration, its description, and the panels of its state
// (build and instant build, or requirements and lock) with their buttons.
#include <algorithm>
#include <cmath>
#include <sstream>

#include "CCActionEase.h"
#include "CCActionInstant.h"
#include "CCActionInterval.h"
#include "CCDirector.h"
#include "CCLabelAtlas.h"
#include "CCLabelTTF.h"
#include "CCLayer.h"
#include "CCMenu.h"
#include "CCSprite.h"
#include "CCSpriteFrameCache.h"
#include "game/action.h"
#include "game/drawables/drawable.h"
#include "game/drawables/selectionshape.h"
#include "game/eco/globalstock.h"
#include "game/eco/stock.h"
#include "game/gameinstance.h"
#include "game/map/building.h"
#include "game/map/buildingclass.h"
#include "game/map/tilemap.h"
#include "game/map/unitclass.h"
#include "game/player_actions.h"
#include "game/scenes/bookmenu.h"
#include "game/scenes/hintscreen.h"
#include "game/scenes/mapscene/hudbooks/buildingtab.h"
#include "game/scenes/simpletooltip.h"
#include "game/scenes/uihelpers.h"
#include "game/theme.h"
#include "kelmora/buildings/residence.h"
#include "kelmora/buildings/workingbuildings.h"
#include "kelmora/catalogue.h"
#include "util/ccscrolllayer.h"
#include "util/menuitemspriteext.h"
#include "zklang/fonts.h"
#include "zklang/string_table.h"

using namespace cocos2d;

namespace game {
namespace scenes {

namespace {

const ccColor3B kTextColour = {82, 42, 0};
const char* const kClickSound = "sfx_playeractions_button_click";

bool hasFrame(std::string const& name)
{
    return CCSpriteFrameCache::sharedSpriteFrameCache()->spriteFrameByName(name.c_str()) != nullptr;
}

CCSize frameSize(std::string const& name)
{
    return UiHelpers::frameSprite(name)->getContentSize();
}

// A width of 0 gives a label on one line, as wide as its text. With a width the text wraps at it,
// and a height of 0 lets the label grow with the number of lines.
CCLabelTTF* textLabel(std::string const& text, int style, CCSize const& dimensions, CCTextAlignment alignment)
{
    CCLabelTTF* label =
        dimensions.width > 0
            ? CCLabelTTF::labelWithString(text.c_str(), dimensions, alignment, getFontName(1),
                                          static_cast<float>(getFontSize(style)))
            : CCLabelTTF::labelWithString(text.c_str(), getFontName(1), static_cast<float>(getFontSize(style)));
    if (label) {
        label->setColor(kTextColour);
    }
    return label;
}

// The atlas is cut into cells of 7 by 11 starting at '0', so characters after the digits pick
// further cells: '<' is cell 12 and '>' cell 14. The info rows use these two as glyphs between
// their icons.
CCLabelAtlas* numberLabel(std::string const& text, char const* font = "images/font_01.png")
{
    return CCLabelAtlas::labelWithString(text.c_str(), font, 7, 11, '0');
}

// Stream output drops trailing zeros: 3.0 becomes "3" and 2.5 stays "2.5", where std::to_string
// would write "3.000000".
std::string floatText(float value)
{
    std::ostringstream out;
    out << value;
    return out.str();
}

// A badge with an icon centred on it.
CCSprite* badgeWith(std::string const& iconFrame)
{
    CCSprite* badge = UiHelpers::frameSprite("book_build_res.png");
    CCSprite* icon = UiHelpers::frameSprite(iconFrame);
    CCSize const bs = badge->getContentSize();
    icon->setAnchorPoint(CCPoint(0.5f, 0.5f));
    icon->setPosition(CCPoint(bs.width / 2, bs.height / 2));
    badge->addChild(icon);
    return badge;
}

// A title with its line under it at the panel's top centre.
float addPanelTitle(CCNode* panel, std::string const& key, int z)
{
    CCSize const size = panel->getContentSize();
    CCLabelTTF* title = textLabel(zkutil::localize(key), 3, CCSize(), CCTextAlignmentCenter);
    float y = size.height;
    if (title) {
        title->setAnchorPoint(CCPoint(0.5f, 1));
        title->setPosition(CCPoint(size.width / 2, y));
        panel->addChild(title, z);
        y -= title->getContentSize().height;
    }
    CCSprite* line = UiHelpers::frameSprite("book_line.png");
    line->setAnchorPoint(CCPoint(0.5f, 1));
    line->setPosition(CCPoint(size.width / 2, y));
    panel->addChild(line, z);
    // The y under the line, where the panel's content can begin: a panel 200 high with a title of
    // 20 and a line of 4 returns 176. Without a title label the line sits at the panel's top edge.
    return y - line->getContentSize().height;
}

// For a prestige lock the badge is a child of the banner and the prestige icon a child of the
// badge. Each is centred by its own parent's size, so the whole moves with the banner.
CCSprite* lockBanner(bool prestige)
{
    CCSprite* banner = UiHelpers::frameSprite("banner_locked.png");
    if (prestige) {
        CCSprite* badge = UiHelpers::frameSprite("context_switch_1.png");
        CCSize const bs = banner->getContentSize();
        badge->setPosition(CCPoint(bs.width / 2, bs.height / 2));
        banner->addChild(badge, 1000);
        CCSprite* p = UiHelpers::frameSprite("res_prestige.png");
        CCSize const ps = badge->getContentSize();
        p->setPosition(CCPoint(ps.width / 2, ps.height / 2));
        badge->addChild(p, 1);
    }
    return banner;
}

}  // namespace

// The place is looked up by the number of entries and the entry's index, as fractions of the
// container's size. The third of three in a container of 200 by 100 stands at (100, 40). Beyond
// six entries the menu is still added, but its position is left as it was.
void BuildingTab::placeCostIcon(CCNode* menu, CCNode* container, int n, int i)
{
    // The first index is the count less one, the second the entry less one. Up to two entries
    // share one row, up to four take two rows and up to six take three; an odd last entry stands
    // in the middle.
    static const float kPlaces[6][6][2] = {
        {{0.5f, 0.5f}},
        {{0.25f, 0.5f}, {0.75f, 0.5f}},
        {{0.25f, 0.7f}, {0.75f, 0.7f}, {0.5f, 0.4f}},
        {{0.25f, 0.7f}, {0.75f, 0.7f}, {0.25f, 0.4f}, {0.75f, 0.4f}},
        {{0.25f, 0.75f}, {0.75f, 0.75f}, {0.25f, 0.5f}, {0.75f, 0.5f}, {0.5f, 0.25f}},
        {{0.25f, 0.75f}, {0.75f, 0.75f}, {0.25f, 0.5f}, {0.75f, 0.5f}, {0.25f, 0.25f}, {0.75f, 0.25f}},
    };
    if (n >= 1 && n <= 6 && i >= 1 && i <= n) {
        CCSize const size = container->getContentSize();
        menu->setPosition(CCPoint(kPlaces[n - 1][i - 1][0] * size.width, kPlaces[n - 1][i - 1][1] * size.height));
    }
    container->addChild(menu, 1);
}

void BuildingTab::addAlertMarker(CCNode* icon)
{
    CCSprite* alert = UiHelpers::frameSprite("alert.0.png");
    // The starting opacity equals the one the loop ends on, as does the scale of 1, so the pulse
    // repeats without a jump. One round takes two seconds: one up to scale 1.05 and full opacity,
    // one back.
    alert->setOpacity(192);
    alert->setAnchorPoint(CCPoint(0.5f, 0.5f));
    CCSize const size = alert->getContentSize();
    // Half the marker's own size puts its lower left corner on that of the icon, whatever the
    // icon's size.
    alert->setPosition(CCPoint(size.width / 2, size.height / 2));
    alert->runAction(CCRepeatForever::actionWithAction(CCSequence::actionOneTwo(
        CCEaseSineOut::actionWithAction(
            CCSpawn::actionOneTwo(CCScaleTo::actionWithDuration(1.0f, 1.05f), CCFadeTo::actionWithDuration(1.0f, 255))),
        CCEaseSineIn::actionWithAction(CCSpawn::actionOneTwo(CCScaleTo::actionWithDuration(1.0f, 1.0f),
                                                             CCFadeTo::actionWithDuration(1.0f, 192))))));
    icon->addChild(alert, 10);
}

// An amount that is not covered differs in two ways: its number uses the other font image and its
// icon carries the pulsing alert. The caller decides what covered means, since the panels use
// different rules.
CCNode* BuildingTab::makeCostEntry(eco::ResourceAmount const& cost, bool covered, bool integerAmount)
{
    CCSprite* entry = UiHelpers::frameSprite("res_count.png");
    CCSize const es = entry->getContentSize();
    CCSprite* icon = UiHelpers::frameSprite(cost.resource ? cost.resource->getIconFrameName() : "");
    CCSize const is = icon->getContentSize();
    // With this anchor the icon reaches a quarter of its width beyond the left edge of the entry:
    // one 40 wide spans -10 to 30. That leaves more room for the number, which is aligned to the
    // right.
    icon->setAnchorPoint(CCPoint(0.75f, 0.5f));
    icon->setPosition(CCPoint(is.width / 2, es.height / 2));
    entry->addChild(icon, 1);
    // The cast cuts the fraction off, so 4.9 would show as 4. It is used for the instant price,
    // which starts as a whole number.
    std::string const text = integerAmount ? std::to_string(static_cast<int>(cost.amount)) : floatText(cost.amount);
    if (CCLabelAtlas* label = numberLabel(text, covered ? "images/font_01.png" : "images/font_03.png")) {
        label->setAnchorPoint(CCPoint(1, 0.5f));
        label->setPosition(CCPoint(0.88f * es.width, es.height / 2));
        entry->addChild(label, 2);
    }
    if (!covered) {
        addAlertMarker(icon);
    }
    return entry;
}

// Builds one clickable entry for each cost and records its resource in resourceButtons for
// onClickResource. The container is wide enough for three entries and two margins and is centred
// in the given width: entries of 100 and a margin of 10 make 320, which in 400 starts at x = 40.
CCNode* BuildingTab::makeCostContainer(std::vector<eco::ResourceAmount> const& costs, bool placedFinished, float width,
                                       float height, float margin)
{
    GameInstance* game = getGame();
    CCLayer* container = CCLayer::node();
    float const cw = 3 * frameSize("res_count.png").width + 2 * margin;
    container->setContentSize(CCSize(cw, height));
    container->setPosition(CCPoint((width - cw) / 2, 2 * margin));
    int const n = static_cast<int>(costs.size());
    for (int i = 0; i < n; ++i) {
        eco::ResourceAmount const& cost = costs[static_cast<size_t>(i)];
        bool covered = false;
        if (game && cost.resource) {
            // With placedFinished the price must pass priceHeld; otherwise the amount is compared
            // with the game's total of that resource. The result changes only how the entry looks:
            // placementBuild does its own check when the button is pressed.
            covered =
                placedFinished ? priceHeld(*game, {cost}) : cost.amount <= game->getTotalResourceAmount(cost.resource);
        }
        CCNode* entry = makeCostEntry(cost, covered, false);
        util::MenuItemSpriteExt* button = util::MenuItemSpriteExt::create(
            entry, nullptr, this, menu_selector(BuildingTab::onClickResource), "", false, false, false, "");
        if (!button) {
            continue;
        }
        // The button is the key because it is the sender that onClickResource receives.
        resourceButtons[button] = cost.resource;
        // Each button gets a menu of its own, because placeCostIcon moves the menu and not the
        // button, and onClickResource reads the menu's position to place the tooltip.
        CCMenu* menu = CCMenu::menuWithItems(button, nullptr);
        placeCostIcon(menu, container, n, i + 1);
    }
    return container;
}

// Works in three passes: it collects the rows that apply to the class, corrects their heights and
// scales, then stacks them downwards in a node of width w. Heights must be final before stacking,
// because the node's height is their sum. A class with nothing to show gives a node of height 0.
CCNode* BuildingTab::makeInfoRows(map::BuildingClass const* c, float w)
{
    CCNode* rows = CCNode::node();
    CCSize const badge = frameSize("book_build_res.png");
    float const bw = badge.width;
    float const bh = badge.height;
    std::vector<CCNode*> list;
    auto addGlyph = [](CCNode* row, char const* glyph, float x, float y) {
        if (CCLabelAtlas* label = numberLabel(glyph)) {
            label->setAnchorPoint(CCPoint(0.5f, 0.25f));
            label->setPosition(CCPoint(x, y));
            row->addChild(label);
        }
    };
    auto iconRow = [&](std::string const& frameName, int value) {
        CCNode* row = CCNode::node();
        CCSprite* icon = UiHelpers::frameSprite(frameName);
        CCLabelAtlas* label = numberLabel("<" + std::to_string(value));
        CCSize const is = icon->getContentSize();
        float const lw = label ? label->getContentSize().width : 0;
        // Half an icon's width is left free between icon and number: an icon of 20 and a label of
        // 21 make a row 51 wide.
        row->setContentSize(CCSize(1.5f * is.width + lw, is.height));
        icon->setAnchorPoint(CCPoint(0, 0.25f));
        icon->setPosition(CCPoint(0, is.height / 2));
        row->addChild(icon);
        if (label) {
            label->setAnchorPoint(CCPoint(0, 0.25f));
            label->setPosition(CCPoint(1.5f * is.width, is.height / 2));
            row->addChild(label);
        }
        list.push_back(row);
    };
    if (c->getStockyardCapacity() > 0) {
        iconRow("res_stockfull.png", static_cast<int>(c->getStockyardCapacity()));
    }
    if (auto const* residence = dynamic_cast<kelmora::ResidenceBase const*>(c)) {
        // The number shown is half the maximum: 8 inhabitants give 4. A residence gets this row
        // instead of product rows, even if it has an icon.
        iconRow("res_townie.png", residence->getMaxInhabitants() / 2);
    } else if (!c->getIconFrameName().empty()) {
        std::vector<map::UnitClass*> const& units = c->getWorkerUnitClasses();
        auto productRow = [&](std::vector<std::string> const& inputs, std::string const& product) {
            CCNode* row = CCNode::node();
            int const n = static_cast<int>(inputs.size());
            for (int i = 0; i < n; ++i) {
                CCSprite* b = badgeWith(inputs[static_cast<size_t>(i)]);
                b->setAnchorPoint(CCPoint(0, 0.25f));
                // Inputs take the even badge places 0, 2, 4 and so on, leaving the odd ones for
                // the glyph between two of them. That glyph is centred at half past the odd place,
                // hence 1.5 in its x.
                b->setPosition(CCPoint(2 * i * bw, bh / 2));
                row->addChild(b);
                if (i + 1 < n) {
                    addGlyph(row, "<", (2 * i + 1.5f) * bw, bh / 2);
                }
            }
            // m is the product's place. Two inputs stand at 0 and 2 with '<' at 1.5, then '>' at
            // 3.5 and the product at 4, making a row of five badges. Without inputs '>' stands at
            // 0.5 and the product at 1, making two.
            int const m = n == 0 ? 1 : 2 * n;
            addGlyph(row, ">", (m - 0.5f) * bw, bh / 2);
            CCSprite* out = badgeWith(product);
            out->setAnchorPoint(CCPoint(0, 0.25f));
            out->setPosition(CCPoint(m * bw, bh / 2));
            row->addChild(out);
            row->setContentSize(CCSize((m + 1) * bw, bh));
            list.push_back(row);
        };
        // A class without worker units shows its own icon as the product, with no inputs. With
        // units there is one row for each, and a null unit falls back to the class's icon in the
        // same way.
        if (units.empty()) {
            productRow({}, c->getIconFrameName());
        }
        for (map::UnitClass const* unit : units) {
            productRow(unit ? unit->getOutputIconFiles() : std::vector<std::string>(),
                       unit ? unit->getOutputIconFile() : c->getIconFrameName());
        }
    }
    if (c->hasFlag(map::Building_NoFinishEffect)) {
        int const v = c->getDecorationValue();
        // One star for each started 14 points, at most five: 1 to 14 give one, 15 gives two, and
        // 57 or more give five. Dividing by 14.0 keeps the fraction that ceil needs. At zero or
        // below the row still appears, without stars.
        int const stars = v <= 0 ? 0 : std::min(5, static_cast<int>(std::ceil(v / 14.0)));
        CCNode* row = CCNode::node();
        CCSize const star = frameSize("map_star.png");
        CCSprite* wish = UiHelpers::frameSprite("wish_deco.png");
        wish->setAnchorPoint(CCPoint(0, 0.25f));
        wish->setPosition(CCPoint(0, star.height / 2));
        row->addChild(wish);
        if (CCLabelAtlas* glyph = numberLabel(">")) {
            glyph->setAnchorPoint(CCPoint(0.5f, 0));
            glyph->setPosition(CCPoint(1.5f * bw, star.height / 2));
            row->addChild(glyph);
        }
        for (int k = 0; k < stars; ++k) {
            CCSprite* s = UiHelpers::frameSprite("map_star.png");
            s->setAnchorPoint(CCPoint(0, 0));
            // The stars begin two badge widths in, past the wish icon and the glyph at 1.5 widths,
            // and follow each other without a gap.
            s->setPosition(CCPoint(2 * bw + k * star.width, star.height / 2));
            row->addChild(s);
        }
        row->setContentSize(CCSize(2 * bw + stars * star.width, star.height));
        list.push_back(row);
    }
    // Badges, icons and stars stand a quarter of their height above their row's middle and reach
    // above the row's own height: a row is as high as what it shows, so that the list puts the
    // picture above wholly over it.
    for (CCNode* row : list) {
        // For a badge 40 high, placed at y = 20 with its anchor at a quarter, the top is at 50, so
        // the row grows from 40 to 50. A row is never made lower than it was.
        float top = row->getContentSize().height;
        CCArray* children = row->getChildren();
        for (unsigned int i = 0; children && i < children->count(); ++i) {
            top = std::max(top, CCRect::CCRectGetMaxY(static_cast<CCNode*>(children->objectAtIndex(i))->boundingBox()));
        }
        row->setContentSize(CCSize(row->getContentSize().width, top));
    }
    // A row wider than the screen (five stars on a phone) shrinks to fit inside its border.
    float height = 0;
    for (CCNode* row : list) {
        float const rw = row->getContentSize().width;
        if (rw > 0.9f * w) {
            // At w = 300 the limit is 270, so a row of 360 is scaled by 0.75. The content size
            // does not change with the scale, which is why the sums here and below multiply by it.
            row->setScale(0.9f * w / rw);
        }
        height += row->getContentSize().height * row->getScale();
    }
    rows->setContentSize(CCSize(w, height));
    float y = height;
    for (CCNode* row : list) {
        // y is lowered before the row is placed, because a row's position is its lower left
        // corner. The first row collected therefore ends up on top.
        y -= row->getContentSize().height * row->getScale();
        row->setPosition(CCPoint((w - row->getContentSize().width * row->getScale()) / 2, y));
        rows->addChild(row);
    }
    return rows;
}

void BuildingTab::showBuildingInfo(CCObject* sender)
{
    BookMenu* book = getBookMenu();
    // A press is ignored while an info screen is open or while something else lies over the book,
    // so two screens cannot be stacked.
    if (infoScreen || (book && !book->isTopUiState())) {
        return;
    }
    // The keys are buttons of the previous info screen. They must go before the new screen
    // registers its own.
    resourceButtons.clear();
    map::BuildingClass const* c = nullptr;
    for (auto const& entry : buttons) {
        // The buttons are stored by class, so the pressed one is found by going through the map
        // and comparing pointers.
        if (entry.second == sender) {
            c = entry.first;
        }
    }
    CCAssert(c, "buildingClass");
    buildInfoScreen(c);
}

// The measures of the info screen and its two panels, from the window and the book's line.
struct BuildingTab::InfoLayout {
    CCSize lo;  // the popup frame's corner
    float lineWidth;
    float lineHeight;
    float w;  // the screen
    float h;
    float m;        // the margin of a cost container
    CCSize bottom;  // the lower panel: build costs, or requirements
    CCSize top;     // the upper panel: instant build, or the lock
};

namespace {

BuildingTab::InfoLayout infoLayout()
{
    CCSize const win = CCDirector::sharedDirector()->getWinSize();
    BuildingTab::InfoLayout L;
    L.lo = frameSize("popup_window_lo.png");
    L.lineWidth = frameSize("book_line.png").width;
    L.lineHeight = frameSize("book_line.png").height;
    // Each measure is the smaller of a share of the window and a multiple of the line's width, so
    // small windows shrink the screen and large ones do not stretch it. With a line of 200, a
    // window of 1024 by 768 gives 300 by 320, and one of 480 by 320 gives 192 by 256.
    L.w = std::min(1.5f * L.lineWidth, 0.4f * win.width);
    L.h = std::min(1.6f * L.lineWidth, 0.8f * win.height);
    L.m = L.h / 40;
    // Both panels are as wide as the screen. Their height shares, 0.56 and 0.24 or 1.12 and 0.48,
    // add up to those of L.h, and the lower panel gives up 1.25 corner widths to make room for the
    // frames between them. Change these factors together with those of L.h.
    L.bottom = CCSize(std::min(0.4f * win.width, 1.5f * L.lineWidth),
                      std::min(0.56f * win.height - 1.25f * L.lo.width, 1.12f * L.lineWidth - 1.25f * L.lo.width));
    L.top = CCSize(std::min(0.4f * win.width, 1.5f * L.lineWidth), std::min(0.24f * win.height, 0.48f * L.lineWidth));
    return L;
}

// A panel beside the screen, its frame meeting the screen's frame.
CCLayer* addInfoPanel(InfoScreen* screen, BuildingTab::InfoLayout const& L, CCSize const& size, float y, int z)
{
    CCLayer* panel = CCLayer::node();
    // The size is set before makePopupWindow, which is given only the panel and no measures.
    panel->setContentSize(size);
    UiHelpers::makePopupWindow(panel);
    panel->setPosition(CCPoint(L.w + 0.35f * L.lo.width, y));
    screen->addChild(panel, z);
    return panel;
}

// The class's name between two lines at the screen's top; the y under the lower line.
float addInfoTitle(InfoScreen* screen, map::BuildingClass const* c, BuildingTab::InfoLayout const& L)
{
    // The upper line stands on the screen's top edge and the name hangs below that edge. The value
    // returned is the upper limit of the scrolling view: a height of 320, a name of 24 and a line
    // of 6 give 290.
    CCSprite* upperLine = UiHelpers::frameSprite("book_line.png");
    upperLine->setAnchorPoint(CCPoint(0.5f, 0));
    upperLine->setPosition(CCPoint(L.w / 2, L.h));
    screen->addChild(upperLine, 3);
    CCLabelTTF* name = textLabel(zkutil::localize(c->getNameTextKey()), 3, CCSize(), CCTextAlignmentCenter);
    float const nameHeight = name ? name->getContentSize().height : 0;
    if (name) {
        name->setAnchorPoint(CCPoint(0.5f, 1));
        name->setPosition(CCPoint(L.w / 2, L.h));
        screen->addChild(name, 3);
    }
    CCSprite* lowerLine = UiHelpers::frameSprite("book_line.png");
    lowerLine->setAnchorPoint(CCPoint(0.5f, 1));
    lowerLine->setPosition(CCPoint(L.w / 2, L.h - nameHeight));
    screen->addChild(lowerLine, 3);
    return L.h - nameHeight - L.lineHeight;
}

// The landscape the picture stands on: the kind's preview (snowy in winter), else a grass
// tile, else an empty node. `scale` is the one it is shown at.
CCNode* makeLandscape(map::BuildingClass const* c, bool winter, BuildingTab::InfoLayout const& L, float* scale)
{
    std::string base = "preview_default";
    if (dynamic_cast<kelmora::FisherHut const*>(c)) {
        base = "preview_fishing_lodge";
    } else if (dynamic_cast<kelmora::Mine const*>(c)) {
        base = "preview_mine";
    }
    std::string landscapeFrame = base + (winter ? "_snow.png" : ".png");
    // A missing preview, such as a kind without a snowy one, falls back to the grass tile. That
    // frame is tested too, because making a sprite from an unknown frame name fails in cocos2d.
    if (!hasFrame(landscapeFrame)) {
        landscapeFrame = "tile_5x5_g_0_0_00.png";
    }
    CCNode* landscape = hasFrame(landscapeFrame)
                            ? static_cast<CCNode*>(CCSprite::spriteWithSpriteFrameName(landscapeFrame.c_str()))
                            : CCNode::node();
    CCSize const ls = landscape->getContentSize();
    *scale = 1.0f;
    // The landscape is shown at 0.8 at most and must fit the screen's width and half its height.
    // On a screen of 300 by 320, one of 500 by 250 allows 0.8, 0.6 and 0.64, so 0.6 is used. The
    // empty node has no size and keeps 1, which avoids a division by zero.
    if (ls.width > 0 && ls.height > 0) {
        *scale = std::min({0.8f, L.w / ls.width, (L.h / 2) / ls.height});
    }
    // The anchor and scale stay in force, while addInfoView sets the position again when it moves
    // the landscape into its own holder.
    landscape->setAnchorPoint(CCPoint(0.5f, 0));
    landscape->setScale(*scale);
    landscape->setPosition(CCPoint(L.w / 2, 0.55f * L.h));
    return landscape;
}

// The building's picture centred on the landscape, the whole building shown, however tall or
// wide it is.
void addPicture(CCNode* landscape, drawables::Drawable* drawable)
{
    CCSize const ls = landscape->getContentSize();
    CCRect const box = drawable->getPreviewBox();
    CCNode* root = drawable->getRootNode();
    root->setContentSize(box.size);
    root->setAnchorPoint(CCPoint(0, 0));
    // The preview box need not start at the drawable's origin. Shifting the root by the negative
    // origin brings the box's corner to the holder's corner: an origin of (-30, -10) puts the root
    // at (30, 10).
    root->setPosition(CCPoint(-box.origin.x, -box.origin.y));
    // With an alpha of 0 the layer itself is not seen. It gives the picture a parent of exactly
    // the box's size, which can be scaled and placed as one piece.
    CCLayerColor* holder =
        CCLayerColor::layerWithColorWidthHeight(ccc4(100, 100, 100, 0), box.size.width, box.size.height);
    holder->addChild(root);
    float scale = 0.8f;
    if (ls.width > 0 && ls.height > 0) {
        // The picture fills at most 80 percent of the landscape in both directions and is never
        // shown above 0.8. A box of 200 by 400 on a landscape of 500 by 250 allows 0.8, 0.5 and 2,
        // so it gets 0.5 and is placed at (200, 25).
        scale = std::min({0.8f, 0.8f * ls.height / box.size.height, 0.8f * ls.width / box.size.width});
    }
    holder->setScale(scale);
    // Layers ignore their anchor when positioned unless this is set. The centring below counts
    // from the lower left corner of the scaled holder, so both this and the zero anchor are
    // needed.
    holder->setIsRelativeAnchorPoint(true);
    holder->setAnchorPoint(CCPoint(0, 0));
    holder->setPosition(CCPoint((ls.width - box.size.width * scale) / 2, (ls.height - box.size.height * scale) / 2));
    landscape->addChild(holder, 6);
}

}  // namespace

// Puts the screen together in a fixed order: frame and panels, instant price, buttons, picture and
// text, and finally the hand-over to the book's opener. isBuildable alone decides which pair of
// panels is filled. The class must not be null.
void BuildingTab::buildInfoScreen(map::BuildingClass const* c)
{
    InfoLayout const L = infoLayout();
    InfoScreen* screen = makeInfoScreen(L);
    if (!screen) {
        return;
    }
    bool const buildable = isBuildable(c);
    CCLayer* bottom = addInfoPanel(screen, L, L.bottom, 0, 30);
    CCLayer* top = addInfoPanel(screen, L, L.top, L.bottom.height + 0.35f * L.lo.height, buildable ? 20 : 30);
    float const lowerTitleLine = addInfoTitle(screen, c, L);

    eco::Resource const* prestigeResource = eco::Resource::findByName("prestige");
    // Stored in the tab before the panels are filled, because fillBuildPanels shows it and
    // instantBuild later charges it.
    instantCost = eco::ResourceAmount(prestigeResource, static_cast<float>(buildingInstantPrice(*c)));
    CCMenu* menu = CCMenu::node();
    menu->setPosition(CCPoint(0, 0));
    // The menu will sit in the lower panel, so x = -L.w leads back across the screen: the panel
    // starts at L.w plus 0.35 of a corner width, which puts the button at 0.35 of a corner width
    // from the screen's left edge.
    util::MenuItemSpriteExt* back =
        addInfoButton(menu, "but_back.png", "", kClickSound, menu_selector(BuildingTab::onBackButton),
                      CCPoint(0.3f, 0.2f), CCPoint(-L.w, 0), 10);
    if (buildable) {
        fillBuildPanels(c, L, bottom, top, menu);
    } else {
        fillLockPanels(c, L, bottom, top, menu);
    }
    bottom->addChild(menu, 4);

    GameInstance* game = getGame();
    float landscapeScale = 1.0f;
    CCNode* landscape = makeLandscape(c, game && game->getTheme() == &kelmora::themes::winter, L, &landscapeScale);
    // Must come before infoDrawable is read, as it replaces both the building and its drawable.
    // The button actions take their class from this building.
    setBuilding(c);
    // A drawable of another type, or none, leaves the landscape without a picture, and the rest of
    // the screen is built as usual.
    if (auto* drawable = dynamic_cast<drawables::Drawable*>(infoDrawable)) {
        addPicture(landscape, drawable);
    }
    addInfoView(c, L, screen, landscape, landscapeScale, back ? back->getContentSize().height : 0, lowerTitleLine);

    BookMenu* book = getBookMenu();
    // The screen is handed to the opener last, when its content is complete.
    if (book && book->getOpener()) {
        book->getOpener()->pushUiState(screen);
    }
}

InfoScreen* BuildingTab::makeInfoScreen(InfoLayout const& L)
{
    InfoScreen* screen = InfoScreen::create();
    if (!screen) {
        return nullptr;
    }
    // However the screen is closed, the callback clears infoScreen and placementStarted, so that
    // the tab can open another one.
    screen->setCloseCallback(this, int_selector(BuildingTab::disablePlacementMode), 0);
    // The book under it darkens: the screen and its panels stand out.
    screen->setDimsBackground(true);
    screen->setContentSize(CCSize(L.w, L.h));
    BookMenu* book = getBookMenu();
    float const bookWidth = book ? book->getBookRect().size.width : CCDirector::sharedDirector()->getWinSize().width;
    // Centres the screen in the left half of the book and moves it right by half a frame corner: a
    // book of 800, a screen of 300 and a corner of 40 give (400 - 300) / 2 + 20 = 70.
    screen->setPosition(
        CCPoint((bookWidth / 2 - L.w) / 2 + L.lo.width / 2, 0.575f * frameSize("popup_window_ru.png").height));
    UiHelpers::makePopupWindow(screen);
    // From here on showBuildingInfo refuses a second screen, and questions and tooltips have a
    // parent to attach to.
    infoScreen = screen;
    return screen;
}

// Builds the round face with its symbol, turns it into a button and adds it to the menu. The id
// may be empty but not null, since its first character is read. The result is null if the button
// could not be created, so callers test it before use.
util::MenuItemSpriteExt* BuildingTab::addInfoButton(CCMenu* menu, char const* symbol, char const* id, char const* sound,
                                                    SEL_MenuHandler action, CCPoint const& anchor,
                                                    CCPoint const& position, int forbidZ)
{
    CCSprite* base = UiHelpers::frameSprite("hud_but_free.png");
    CCSize const bs = base->getContentSize();
    CCSprite* icon = UiHelpers::frameSprite(symbol);
    icon->setPosition(CCPoint(bs.width / 2, bs.height / 2));
    base->addChild(icon, 2);
    util::MenuItemSpriteExt* button =
        util::MenuItemSpriteExt::create(base, nullptr, this, action, sound, true, false, false, id);
    if (!button) {
        return button;
    }
    button->setAnchorPoint(anchor);
    button->setPosition(position);
    GameInstance* game = getGame();
    // An empty id, as the back button has, skips this test, so that button cannot be disabled
    // here. A disallowed button stays visible under the crossing-out sign, and forbidZ sets how
    // high the sign lies.
    if (*id && game && game->isKeyDisallowed(id)) {
        button->setIsEnabled(false);
        CCSprite* forbidden = UiHelpers::frameSprite("but_nodemolish.png");
        forbidden->setPosition(CCPoint(bs.width / 2, bs.height / 2));
        button->addChild(forbidden, forbidZ);
    }
    menu->addChild(button);
    return button;
}

void BuildingTab::fillBuildPanels(map::BuildingClass const* c, InfoLayout const& L, CCLayer* bottom, CCLayer* top,
                                  CCMenu* menu)
{
    // A copy, because the list is sorted for display while the class keeps its own order. The
    // stable sort leaves costs of equal order in the sequence the class gives them.
    std::vector<eco::ResourceAmount> costs = c->getConstructionCosts();
    std::stable_sort(costs.begin(), costs.end(), [](eco::ResourceAmount const& a, eco::ResourceAmount const& b) {
        return a.resource && b.resource && a.resource->getOrder() < b.resource->getOrder();
    });
    addPanelTitle(bottom, "T_GAME_TAB_BUILDWITHRESOURCES", 4);
    bottom->addChild(makeCostContainer(costs, c->hasFlag(map::Building_PlacedFinished), L.bottom.width,
                                       0.75f * L.bottom.height, L.m),
                     4);
    addPanelTitle(top, "T_GAME_TAB_INSTANTBUILD", 4);
    GameInstance* game = getGame();
    // The same test as in instantBuild, so the alert on the price appears when a press would be
    // answered with the question about missing prestige.
    bool const covered = game && priceHeld(*game, {instantCost});
    CCNode* entry = makeCostEntry(instantCost, covered, true);
    entry->setAnchorPoint(CCPoint(0.5f, 0.5f));
    entry->setPosition(CCPoint(L.top.width / 2, L.top.height / 4));
    top->addChild(entry, 4);
    addInfoButton(menu, "but_build_2.png", "BTN_BOOK_TAB_NORMALBUILD", "", menu_selector(BuildingTab::placementBuild),
                  CCPoint(0.8f, 0.2f), CCPoint(L.bottom.width, 0), 10);
    // The menu belongs to the lower panel, whose y is 0 in the screen. The upper panel's y can
    // therefore be used unchanged to put this button at that panel's lower right corner.
    util::MenuItemSpriteExt* instant =
        addInfoButton(menu, "instant_supergraphic_button.png", "BTN_BOOK_TAB_INSTANTBUILD", kClickSound,
                      menu_selector(BuildingTab::instantBuild), CCPoint(0.8f, 0.2f),
                      CCPoint(L.bottom.width, top->getPosition().y), 20);
    // A button that addInfoButton has disabled must not draw attention, so it does not twinkle.
    if (instant && instant->getIsEnabled()) {
        instant->setTwinkling(true);
    }
}

// Fills the panels for a class that cannot be built: the requirement text below, the lock banner
// above. If prestige can unlock it, the price and the unlock button are added, the button taking
// the corner where the build button stands otherwise.
void BuildingTab::fillLockPanels(map::BuildingClass const* c, InfoLayout const& L, CCLayer* bottom, CCLayer* top,
                                 CCMenu* menu)
{
    bool const prestige = needsPrestigeUnlock(c);
    float y = addPanelTitle(bottom, "T_GAME_REQUIREMENT_TITLE", 3);
    std::string const requirement = getRequirementText(c);
    if (!requirement.empty()) {
        if (CCLabelTTF* text = textLabel(requirement, 4, CCSize(L.lineWidth, 0), CCTextAlignmentLeft)) {
            text->setAnchorPoint(CCPoint(0.5f, 1));
            text->setPosition(CCPoint(L.bottom.width / 2, y));
            bottom->addChild(text, 3);
        }
    }
    if (prestige) {
        CCNode* container = makeCostContainer(c->getUnlockCosts(), false, L.bottom.width, 0.75f * L.bottom.height, L.m);
        // The text occupies the upper part of the panel, so the prices move down by half the
        // container's height. In a panel 200 high with a margin of 8 the container is 150 high,
        // and a single price moves from y = 91 to 16.
        if (!requirement.empty()) {
            container->setPosition(CCPoint(container->getPosition().x,
                                           container->getPosition().y - container->getContentSize().height / 2));
        }
        bottom->addChild(container, 4);
        addInfoButton(menu, "but_prestige.png", "BTN_BOOK_TAB_UNLOCKBUILD", "",
                      menu_selector(BuildingTab::onUnlockButton), CCPoint(0.8f, 0.2f), CCPoint(L.bottom.width, 0), 10);
    }
    addPanelTitle(top, "T_GAME_REQUIREMENT_LOCKED", 3);
    // This label is never added to the panel. It only measures the height of one line in the
    // title's style, as addPanelTitle returns the y below its line and not the title's height.
    CCLabelTTF* probe = textLabel("T", 3, CCSize(), CCTextAlignmentCenter);
    float const titleHeight = probe ? probe->getContentSize().height : 0;
    CCSprite* banner = lockBanner(prestige);
    // Centres the banner in the space left under the title, counting one and a half title heights
    // and the line. A panel of 96 with a title of 20 and a line of 6 gives (96 - 30 - 6) / 2 = 30.
    banner->setPosition(CCPoint(L.top.width / 2, (L.top.height - 1.5f * titleHeight - L.lineHeight) / 2));
    top->addChild(banner, 3);
}

void BuildingTab::addInfoView(map::BuildingClass const* c, InfoLayout const& L, InfoScreen* screen, CCNode* landscape,
                              float landscapeScale, float backHeight, float lowerTitleLine)
{
    CCSize const ls = landscape->getContentSize();
    CCNode* rows = makeInfoRows(c, L.w);
    // The view and its scroll bar stay inside the screen's frame, clear of the panels beside
    // it; the description keeps clear of the bar.
    float const maxViewWidth = L.w - L.lo.width / 2;
    // The scroll bar's width counts as 0 when its picture is not loaded.
    float const barWidth = hasFrame("scrollbar_mid.png") ? frameSize("scrollbar_mid.png").width : 0;
    // Twice the bar's width is kept free, once on either side, because the text is centred. A
    // screen of 300 with a corner of 40 and a bar of 10 allows a view of 280, so the text gets the
    // smaller of 240 and 260.
    CCLabelTTF* description =
        textLabel(zkutil::localize(c->getInfoTextKey()), 4,
                  CCSize(std::min(0.8f * L.w, maxViewWidth - 2 * barWidth), 0), CCTextAlignmentCenter);
    float const viewWidth = std::min(maxViewWidth, description ? 1.3f * description->getContentSize().width : L.w);
    // The list stacks its items by their unscaled heights and takes their x as an offset:
    // the scaled landscape stands in a holder of its shown height, and every item is centred
    // in the view.
    CCNode* picture = CCNode::node();
    picture->setContentSize(CCSize(viewWidth, ls.height * landscapeScale));
    landscape->setPosition(CCPoint(viewWidth / 2, 0));
    picture->addChild(landscape);
    // The rows node is as wide as the screen and may be wider than the view, which makes this
    // offset negative: (280 - 300) / 2 = -10. The rows inside are at most 0.9 of the screen's
    // width, here 270, so they still fit the view.
    rows->setPosition(CCPoint((viewWidth - rows->getContentSize().width) / 2, 0));
    std::vector<CCNode*> items{picture, rows};
    if (description) {
        description->setAnchorPoint(CCPoint(0.5f, 1));
        description->setPosition(CCPoint(viewWidth / 2, 0));
        items.push_back(description);
    }
    // The view starts at three quarters of the back button's height and ends at the line under the
    // title: 290 and a button of 60 give 245. The minimum of 1 keeps the height positive when
    // little room is left.
    float const viewHeight = std::max(1.0f, lowerTitleLine - 0.75f * backHeight);
    util::CCScrollLayer* scroll =
        util::CCScrollLayer::create(viewWidth, viewHeight, util::CCScrollLayer::kVertical, true, 0, items);
    if (scroll) {
        // The scroll layer is placed by the middle of its lower edge, and as a layer it heeds that
        // anchor only with this setting.
        scroll->setIsRelativeAnchorPoint(true);
        scroll->setAnchorPoint(CCPoint(0.5f, 0));
        scroll->setPosition(CCPoint(L.w / 2, 0.75f * backHeight));
        screen->addChild(scroll, 30);
    }
}

// Shows for two seconds how much of the clicked resource is available. The resource comes from
// resourceButtons, filled by makeCostContainer; a sender not found there is ignored.
void BuildingTab::onClickResource(CCObject* sender)
{
    auto* node = dynamic_cast<CCNode*>(sender);
    CCAssert(node, "node");
    if (!node || !infoScreen) {
        return;
    }
    auto it = resourceButtons.find(sender);
    eco::Resource const* r = it == resourceButtons.end() ? nullptr : it->second;
    GameInstance* game = getGame();
    if (!r || !game) {
        return;
    }
    eco::Stock const* stock = game->getGlobalStock().findStockFor(r);
    // A resource without a stock is shown with an amount of 0. floatText keeps whole amounts free
    // of decimals.
    std::string const text = zkutil::localizeWithParams(
        std::string("T_GAME_TOOLTIP_STOCK_RESOURCES"),
        zkutil::LocalizeParams{{"NAME", r->getLocalizedName()},
                               {"AVAILABLE", floatText(stock ? stock->getAvailableAmount() : 0.0f)}});
    CCNode* menu = node->getParent();
    // The tooltip is centred on the info screen and not on the button. Its height comes from the
    // button's menu, because placeCostIcon put the place of the entry into the menu.
    CCPoint position(infoScreen->getPosition().x + infoScreen->getContentSize().width / 2,
                     menu ? menu->getPosition().y : 0);
    if (SimpleTooltip* tip = SimpleTooltip::create(text, infoScreen, position, 1)) {
        // The tooltip's height is known only once it has been created with its text, so it is
        // raised by that height afterwards and shown at the corrected place.
        position.y += tip->getContentSize().height;
        tip->show(position);
        tip->hideAfter(2.0f);
    }
}

}  // namespace scenes
}  // namespace game
