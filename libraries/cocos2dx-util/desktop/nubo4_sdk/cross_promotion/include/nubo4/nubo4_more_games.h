#pragma once
// The more-games data of the cross promotion: promoted games built from the publisher's
// server records (Nubo4MGItem) or the exchange's promoter records (Nubo4ExchangeMGItem), the
// server request for the list (Nubo4GameHelper), the cache kept in the user defaults with its
// expiry and new-item tracking (Nubo4GameUtils), and the shared banner-list loader of the
// exchange (Nubo4ExchangeManager). Records are outside input: a missing or wrongly typed entry
// gives an empty field. Main thread only.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <json/value.h>

#include "CCObject.h"
#include "nubo4/nubo4_http.h"
#include "platform/exchange_sdk.h"

namespace nubo4 {

struct Nubo4MGItem {
    std::string title;
    std::string link;
    std::string thumbnailUrl;
    std::string photosUrl;
    std::string description;
    std::string bannerImageUrl;
    std::string interstitialImageUrl;
    std::string shortDescription;
    std::string gameId;  // the identity new-item tracking compares
    std::string extra;
    bool hasExtra = false;
    Json::Value originalData;  // the record the item was built from
    int32_t supportedLayoutTypes = 0;
    std::string provider;

    // From a server record ("title", "description", "description_short", "thumbnail" (also
    // the banner and the identity), "images", "link", "interstital_image", "extra",
    // "supported_layout_types", "source").
    static Nubo4MGItem initWithJSON(const Json::Value& record);
    // Every layout type is supported.
    bool isSupportLayoutType(int layoutType) const
    {
        (void)layoutType;
        return true;
    }
};

// From an exchange promoter record: "promoter" (the identity, "%ld" of its integer value; "0"
// when missing), "title", "description", "ad_words" (short description), "img" (thumbnail,
// photos, banner and full-screen image), "url" (link), "provider".
struct Nubo4ExchangeMGItem : Nubo4MGItem {
    static Nubo4ExchangeMGItem initWithJSON(const Json::Value& record);
};

using Nubo4MGItems = std::vector<Nubo4ExchangeMGItem>;

// The parsed reply of the more-games request: the server's items in order.
class Nubo4MGItemList : public cocos2d::CCObject {
public:
    static Nubo4MGItemList* create(std::vector<Nubo4MGItem> items);
    std::vector<Nubo4MGItem> items;
};

class Nubo4GameUtils {
public:
    static constexpr const char* kMoreGamesKey = "nubo4_more_games";
    static constexpr const char* kNewItemsKey = "nubo4_moregames_newitems";
    static constexpr int64_t kExpirySeconds = 1800;

    // Stores a copy of the dictionary with "expiration" = now + 1800 s; anything else but a
    // dictionary is ignored.
    static void saveMoreGamesData(const Json::Value& data);
    // The stored "games" as items, or none (missing entry or "games"; with the expiry test
    // also an "expiration" that is missing, not an integer, or before the current second).
    static std::optional<Nubo4MGItems> loadMoreGamesData(bool checkExpiration);
    // The stored "games" array itself, or null; the same rules.
    static Json::Value loadMoreGamesRawData(bool checkExpiration);
    // The click-info record of an item as Base64 of its JSON (it holds the access token: it
    // never goes to a log).
    static std::string getMoreGamesDataLoggingInfo(const Nubo4MGItem& item, int layoutType);
    // Without cached items: the stored new items are removed and the argument comes back.
    // Otherwise the given items no cached item has the identity of, in order, then the stored
    // new items whose identity one of the given items has. Nothing is stored.
    static Nubo4MGItems checkMoreGamesNewItems(const Nubo4MGItems& items);
    static void saveMoreGamesNewItems(const std::optional<Nubo4MGItems>& items);
    static std::optional<Nubo4MGItems> loadMoreGamesNewItems();
    static void clearMoreGamesNewItems();
    // A new list of the items supporting the layout (all of them); none stays none.
    static std::optional<Nubo4MGItems> filterMoreGamesItemsByLayoutType(int layoutType,
                                                                        const std::optional<Nubo4MGItems>& items);
};

// The more-games request of the publisher's API.
class Nubo4GameHelper : public cocos2d::CCObject, public HttpConnDelegate, public Nubo4ResponseParseDelegate {
public:
    static constexpr int kMoreGamesRequestId = 200;
    static constexpr const char* kMoreGamesPath = "games/moregames.json";

    static Nubo4GameHelper* defaultInstance();
    static void purge();

    // A GET of "games/moregames.json" with "platform" = "ios" and the access token; the
    // receiver (retained while the request runs) gets onNubo4RequestComplete with id 200.
    void netGetMoreGames(cocos2d::CCObject* receiver);
    // The parameters every request of the helper starts from: none.
    static Nubo4HttpConnInfo::Params generatePublicParams();
    // A new loader of the request id (the request layer releases it), reporting to this
    // helper, whose result goes to the application delegate.
    Nubo4HttpLoader* createHttpLoader(int requestId, cocos2d::CCObject* appDelegate);
    // Gives the loader its request and sends it once the access token is there; the
    // parameters are those of the request already (this argument is not read).
    void connect(Nubo4HttpLoader* loader, const Nubo4HttpConnInfo& info, const Nubo4HttpConnInfo::Params& params);
    // For id 200 with a non-empty "games" list: a Nubo4MGItemList (autoreleased); otherwise
    // null (the reply itself is the result).
    cocos2d::CCObject* parseResponse(int requestId, const Json::Value& response) override;
    void onPostConnect(Nubo4HttpLoader* loader) override;
    void onFailed(Nubo4HttpLoader* loader) override;

private:
    Nubo4GameHelper() = default;
};

// One exchange data loader; the platform's loader goes with it.
class Nubo4ExchangeLoader : public cocos2d::CCObject {
public:
    static Nubo4ExchangeLoader* create(const std::string& appKey, const std::string& slotId, int viewType);
    ~Nubo4ExchangeLoader() override;

    int loaderId() const { return m_id; }
    // Not owned; a delegate going away clears itself (clearDelegate).
    void setDelegate(platform::ExchangeLoaderDelegate* delegate);
    void clearDelegate(platform::ExchangeLoaderDelegate* delegate);
    void requestPromoters();
    void requestMorePromoters();
    bool allPromotersLoaded() const;
    Json::Value promoters() const;

private:
    Nubo4ExchangeLoader() = default;
    int m_id = 0;
    platform::ExchangeLoaderDelegate* m_delegate = nullptr;
};

class Nubo4ExchangeManager {
public:
    static constexpr const char* kSlotIdParameter = "nubo4_gmg_bannerlist_slotid";
    static constexpr int kBannerListViewType = 43;

    static Nubo4ExchangeManager& defaultManager();
    // The loader of the slot id in the online parameter "nubo4_gmg_bannerlist_slotid": null
    // (and everything forgotten) when it is missing or at most one character long; the same
    // loader while the slot id stays; a new one when it changed.
    static Nubo4ExchangeLoader* bannerListLoader();
    static const Json::Value& promoters();
    static void setPromoters(const Json::Value& promoters);
    void resetAll();

    const std::string& bannerListSlotId() const { return m_slotId; }
    // The loader held, without reading the slot id again.
    Nubo4ExchangeLoader* loader() const { return m_loader; }

private:
    std::string m_slotId;
    Nubo4ExchangeLoader* m_loader = nullptr;  // retained
    Json::Value m_promoters;
};

}  // namespace nubo4
