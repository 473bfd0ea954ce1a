#pragma once
// The trade page of the economy book: the town's stored goods row by row with plus and minus
// buttons that build a pending trade with the travelling merchant. Every press is checked
// against the coins, the storage and the merchant's budgets (game::PendingTrade); the book's
// close button carries the trade out, any other way of closing drops it. Without a market the
// page asks for one; while the merchant is away it shows how long and offers to call him.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "game/eco/resource.h"
#include "game/scenes/tab.h"
#include "game/trade.h"

namespace cocos2d {
class CCLabelAtlas;
class CCNode;
class CCProgressTimer;
class CCSprite;
}  // namespace cocos2d

namespace game {
class GameInstance;

namespace scenes {

class BookMenu;
namespace mapscene {
class HudLayer;
}

class TradeTab : public Tab {
public:
    // Tag of the coins icon beside a row's change label.
    static constexpr int kChangeCoinsTag = 350;
    static constexpr int kHeaderZOrder = 100;

    enum Mode { NoMarket, MerchantAway, MerchantUnavailable, Trading };

    static TradeTab* create(BookMenu* book, GameInstance* game);
    ~TradeTab() override;

    int getPageCount() override;
    cocos2d::CCLayer* createSite(int siteID, cocos2d::CCSize const& size) override;
    void onFirstShow() override;
    void onCloseButton() override;
    void onBookCancelled() override {}

    void onPlusPressed(cocos2d::CCObject* sender);
    void onMinusPressed(cocos2d::CCObject* sender);
    void onResInfoButton(cocos2d::CCObject* sender);
    void onBuildMarketPressed(cocos2d::CCObject* sender);
    void onCallMerchantPressed(cocos2d::CCObject* sender);
    void onPayMerchantCall(int value);

    Mode getMode() const { return mode; }
    PendingTrade const& getTrade() const { return *trade; }
    std::vector<eco::Resource const*> const& getRows() const { return rows; }
    cocos2d::CCNode* getPlusButton(eco::Resource const* r) const;
    cocos2d::CCNode* getMinusButton(eco::Resource const* r) const;
    cocos2d::CCLabelAtlas* getChangeLabel(eco::Resource const* r) const;
    cocos2d::CCLabelAtlas* getAmountLabel(eco::Resource const* r) const;
    cocos2d::CCLabelAtlas* getCoinsLabel() const { return coinsLabel; }
    cocos2d::CCLabelAtlas* getCoinsWarning() const { return coinsWarning; }
    cocos2d::CCLabelAtlas* getStorageLabel() const { return storageLabel; }
    cocos2d::CCLabelAtlas* getStorageWarning() const { return storageWarning; }
    cocos2d::CCLabelAtlas* getMerchantStockLabel() const { return stockLabel; }
    cocos2d::CCLabelAtlas* getMerchantOutputLabel() const { return outputLabel; }
    cocos2d::CCSprite* getMerchantOutputIcon() const { return outputIcon; }
    cocos2d::CCSprite* getMerchantStockIcon() const { return stockIcon; }
    cocos2d::CCSprite* getStorageIcon() const { return storageIcon; }
    cocos2d::CCSprite* getCoinsIcon() const { return coinsIcon; }
    // The bar of the away and unavailable pages, or null.
    cocos2d::CCProgressTimer* getMerchantBar() const { return merchantBar; }
    // The percentage the bar shows for the merchant's state: full when the state has no duration.
    static float merchantBarPercentage(float remaining, float duration);

private:
    TradeTab() = default;
    bool setup(BookMenu* book, GameInstance* game);
    cocos2d::CCLayer* createTradingPage(int page, cocos2d::CCSize const& size);
    cocos2d::CCLayer* createNoMarketPage(cocos2d::CCSize const& size);
    cocos2d::CCLayer* createMerchantPage(cocos2d::CCSize const& size, bool away);
    void refreshRow(eco::Resource const* r);
    void refreshHeader();
    // A plus or minus step: the row and header follow it, or the refusal is shown.
    void showStep(eco::Resource const* r, PendingTrade::Answer answer);
    void warn(PendingTrade::Answer answer);
    static void pulse(cocos2d::CCNode* icon);
    eco::Resource const* resourceOf(cocos2d::CCObject* sender,
                                    std::map<eco::Resource const*, cocos2d::CCNode*> const& buttons) const;
    mapscene::HudLayer* getHud() const;

    GameInstance* game = nullptr;
    std::unique_ptr<PendingTrade> trade;
    Mode mode = NoMarket;
    int pageCount = 1;
    int rowsPerPage = 1;
    float rowHeight = 0;
    std::vector<eco::Resource const*> rows;
    std::map<eco::Resource const*, cocos2d::CCNode*> infoButtons;
    std::map<eco::Resource const*, cocos2d::CCNode*> plusButtons;
    std::map<eco::Resource const*, cocos2d::CCNode*> minusButtons;
    std::map<eco::Resource const*, cocos2d::CCLabelAtlas*> amountLabels;
    // Where a row's amount may stand on the page: between its icon and its minus button.
    struct AmountRoom {
        float left = 0, right = 0, stretch = 1, plateHeight = 0;
    };
    std::map<eco::Resource const*, AmountRoom> amountRooms;
    void placeAmount(eco::Resource const* r, cocos2d::CCLabelAtlas* amount) const;
    std::map<eco::Resource const*, cocos2d::CCLabelAtlas*> changeLabels;
    float pageWidth = 0;
    float changeColumnX = 0;
    // The right edge of the rows' plus buttons on the page.
    float plusRight = 0;
    cocos2d::CCLabelAtlas* coinsLabel = nullptr;
    cocos2d::CCLabelAtlas* coinsWarning = nullptr;
    cocos2d::CCLabelAtlas* storageLabel = nullptr;
    cocos2d::CCLabelAtlas* storageWarning = nullptr;
    cocos2d::CCLabelAtlas* stockLabel = nullptr;
    cocos2d::CCLabelAtlas* stockWarning = nullptr;
    cocos2d::CCLabelAtlas* outputLabel = nullptr;
    cocos2d::CCLabelAtlas* outputWarning = nullptr;
    cocos2d::CCSprite* coinsIcon = nullptr;
    cocos2d::CCSprite* storageIcon = nullptr;
    cocos2d::CCSprite* stockIcon = nullptr;
    cocos2d::CCSprite* outputIcon = nullptr;
    cocos2d::CCProgressTimer* merchantBar = nullptr;
};

}  // namespace scenes
}  // namespace game
