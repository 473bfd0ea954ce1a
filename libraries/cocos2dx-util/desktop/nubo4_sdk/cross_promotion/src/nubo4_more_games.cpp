/*
 * Feeds a "more games" feature with data: it turns JSON records into items, keeps the last reply
 * and a list of new items in persistence, requests fresh records over HTTP and wraps the promotion
 * exchange's banner-list loader. Two record layouts exist side by side, the server's and the
 * exchange's, each with its own initWithJSON. A request starts in netGetMoreGames and passes
 * through the auth manager, and parseResponse turns the reply into an autoreleased list. The cache
 * keeps raw records rather than items, so reading it parses them again. The request helper and the
 * exchange manager are shared single instances.
 */
#include "nubo4/nubo4_more_games.h"

#include <openssl/evp.h>

#include <climits>
#include <cmath>

#include "nubo4/nubo4_auth_manager.h"
#include "nubo4/nubo4_log_center.h"
#include "nubo4/nubo4_sdk.h"
#include "nubo4/nubo4_sdk_features.h"
#include "nubo4/nubo4_sdk_utils.h"
#include "platform/platform.h"

namespace nubo4 {

namespace {

// A text entry of a record; anything else reads as empty.
std::string text(const Json::Value& record, const char* key)
{
    if (!record.isObject()) return "";
    const Json::Value& value = record[key];
    return value.isString() ? value.asString() : "";
}

// Rounds down, so 5000.9 still counts as second 5000 when an expiration is compared.
int64_t currentSecond()
{
    return static_cast<int64_t>(std::floor(platform::wallClock().now()));
}

std::string base64(const std::string& bytes)
{
    // Four characters for each started group of three bytes, plus one for the terminating NUL that
    // EVP_EncodeBlock writes. Four bytes give 4 * 2 + 1 = 9; the call returns 8 and the resize
    // below drops the NUL.
    std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
    const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(&out[0]),
                                  reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
    out.resize(n > 0 ? static_cast<size_t>(n) : 0);
    return out;
}

// Reads records in the exchange's layout, so gameId comes from "promoter". Anything but an array
// gives an empty list.
Nubo4MGItems itemsOf(const Json::Value& records)
{
    Nubo4MGItems items;
    if (!records.isArray()) return items;
    for (const Json::Value& record : records) items.push_back(Nubo4ExchangeMGItem::initWithJSON(record));
    return items;
}

bool hasGameId(const Nubo4MGItems& items, const std::string& gameId)
{
    for (const Nubo4MGItem& item : items) {
        if (item.gameId == gameId) return true;
    }
    return false;
}

}  // namespace

// ---- items ----

Nubo4MGItem Nubo4MGItem::initWithJSON(const Json::Value& record)
{
    Nubo4MGItem item;
    item.title = text(record, "title");
    item.description = text(record, "description");
    item.shortDescription = text(record, "description_short");
    item.thumbnailUrl = text(record, "thumbnail");
    item.bannerImageUrl = item.thumbnailUrl;
    // No separate id is read in this layout; the thumbnail address serves as the id.
    item.gameId = item.thumbnailUrl;
    item.photosUrl = text(record, "images");
    item.link = text(record, "link");
    item.interstitialImageUrl = text(record, "interstital_image");
    // Kept apart from the text so that an empty "extra" can be told from an absent one; the
    // logging info sends the key in the first case only.
    item.hasExtra = record.isObject() && record["extra"].isString();
    item.extra = text(record, "extra");
    if (record.isObject() && record.isMember("supported_layout_types")) {
        const long long types = integerValue(record["supported_layout_types"]);
        // Clamps to the int32 range before narrowing, so a huge number becomes INT32_MAX instead
        // of wrapping. Without the key the field keeps its default.
        item.supportedLayoutTypes =
            static_cast<int32_t>(std::max<long long>(INT32_MIN, std::min<long long>(INT32_MAX, types)));
    }
    item.provider = text(record, "source");
    item.originalData = record;
    return item;
}

Nubo4ExchangeMGItem Nubo4ExchangeMGItem::initWithJSON(const Json::Value& record)
{
    Nubo4ExchangeMGItem item;
    // The numeric promoter becomes the id as text; a record that is no object gets "0".
    item.gameId = std::to_string(record.isObject() ? integerValue(record["promoter"]) : 0);
    item.title = text(record, "title");
    item.description = text(record, "description");
    item.shortDescription = text(record, "ad_words");
    item.thumbnailUrl = text(record, "img");
    // The exchange gives a single picture, which fills all the image fields.
    item.photosUrl = item.thumbnailUrl;
    item.bannerImageUrl = item.thumbnailUrl;
    item.interstitialImageUrl = item.thumbnailUrl;
    item.link = text(record, "url");
    item.provider = text(record, "provider");
    // The untouched record is what saveMoreGamesNewItems writes out, so a stored item can be
    // parsed again later.
    item.originalData = record;
    return item;
}

// The list is autoreleased: a caller that needs it beyond the current pool must retain it or copy
// its items.
Nubo4MGItemList* Nubo4MGItemList::create(std::vector<Nubo4MGItem> items)
{
    auto* list = new Nubo4MGItemList();
    list->items = std::move(items);
    list->autorelease();
    return list;
}

// ---- the cache ----

void Nubo4GameUtils::saveMoreGamesData(const Json::Value& data)
{
    // A reply that is no object leaves the earlier cache entry in place.
    if (!data.isObject()) return;
    Json::Value copy = data;
    // Stamped on a copy, so the caller's value stays unchanged; an "expiration" already in the
    // data is overwritten.
    copy["expiration"] = static_cast<Json::Int64>(std::trunc(platform::wallClock().now() + kExpirySeconds));
    Nubo4SDKUtils::saveDataToPersistence(kMoreGamesKey, &copy);
}

// Returns the raw "games" array, or a null value when there is no usable entry. Pass false to
// accept an entry past its expiration.
Json::Value Nubo4GameUtils::loadMoreGamesRawData(bool checkExpiration)
{
    const Json::Value stored = Nubo4SDKUtils::loadDataFromPersistence(kMoreGamesKey, true);
    if (!stored.isObject() || !stored["games"].isArray()) return Json::Value();
    if (checkExpiration) {
        // An expiration that is no integer counts as absent.
        const Json::Value& expiration = stored["expiration"];
        // The final second still counts: with an expiration of 5000 the entry is good at 5000.9
        // and gone at 5001.
        if (!expiration.isInt64() || expiration.asInt64() < currentSecond()) return Json::Value();
    }
    return stored["games"];
}

// No usable cache gives nullopt, while a cached empty array gives an empty list; callers can tell
// the two apart.
std::optional<Nubo4MGItems> Nubo4GameUtils::loadMoreGamesData(bool checkExpiration)
{
    const Json::Value games = loadMoreGamesRawData(checkExpiration);
    if (games.isNull()) return std::nullopt;
    return itemsOf(games);
}

// Packs app, device and SDK details into a JSON object and returns its text in base64. The token,
// app name and app version are left out when empty, instead of being sent as empty strings.
std::string Nubo4GameUtils::getMoreGamesDataLoggingInfo(const Nubo4MGItem& item, int layoutType)
{
    const std::string appKey = Nubo4SDK::appKey();
    Json::Value info(Json::objectValue);
    info["app_key"] = appKey;
    const std::string token = Nubo4AuthManager::defaultInstance()->accessToken();
    if (!token.empty()) info["access_token"] = token;
    info["source_game_id"] = appKey;
    if (!Nubo4SDKUtils::appName().empty()) info["source_game_name"] = Nubo4SDKUtils::appName();
    if (!Nubo4SDKUtils::appVersion().empty()) info["source_game_version"] = Nubo4SDKUtils::appVersion();
    info["target_game_id"] = appKey;
    info["os"] = "ios";
    info["device_model"] = Nubo4SDKUtils::deviceModel();
    info["network_type"] = Nubo4SDKUtils::currentNetworkType();
    info["device_id"] = Nubo4SDKUtils::deviceId();
    info["layout_type"] = layoutType;
    info["channel_id"] = "AppStore";
    info["sdk_version"] = std::to_string(Nubo4SDK::kVersionMajor) + "." + std::to_string(Nubo4SDK::kVersionMinor) +
                          "." + std::to_string(Nubo4SDK::kVersionPatch);
    info["api_version"] = "2.0";
    if (item.hasExtra) info["extra"] = item.extra;
    return base64(writeJson(info));
}

// Collects items whose gameId is not in the cache, then adds earlier new items that are still on
// offer. With A and B cached, B, C and D passed in and B stored as new, the result is C, D, B.
// Call it before the cache is overwritten with the same records, or the first step finds nothing.
// An expired cache is still good for this comparison.
Nubo4MGItems Nubo4GameUtils::checkMoreGamesNewItems(const Nubo4MGItems& items)
{
    const std::optional<Nubo4MGItems> cached = loadMoreGamesData(false);
    if (!cached || cached->empty()) {
        // With nothing to compare against, every item is new and the stored list has no more use.
        clearMoreGamesNewItems();
        return items;
    }
    Nubo4MGItems result;
    for (const Nubo4ExchangeMGItem& item : items) {
        if (!hasGameId(*cached, item.gameId)) result.push_back(item);
    }
    if (const std::optional<Nubo4MGItems> stored = loadMoreGamesNewItems()) {
        for (const Nubo4ExchangeMGItem& item : *stored) {
            if (hasGameId(items, item.gameId)) result.push_back(item);
        }
    }
    return result;
}

// nullopt leaves the stored list alone; an empty list replaces it with an empty array.
void Nubo4GameUtils::saveMoreGamesNewItems(const std::optional<Nubo4MGItems>& items)
{
    if (!items) return;
    Json::Value games(Json::arrayValue);
    for (const Nubo4MGItem& item : *items) games.append(item.originalData);
    Json::Value entry(Json::objectValue);
    entry["games"] = games;
    Nubo4SDKUtils::saveDataToPersistence(kNewItemsKey, &entry);
}

std::optional<Nubo4MGItems> Nubo4GameUtils::loadMoreGamesNewItems()
{
    const Json::Value stored = Nubo4SDKUtils::loadDataFromPersistence(kNewItemsKey, true);
    if (!stored.isObject() || !stored["games"].isArray()) return std::nullopt;
    return itemsOf(stored["games"]);
}

void Nubo4GameUtils::clearMoreGamesNewItems()
{
    Nubo4SDKUtils::clearDataInPersistence(kNewItemsKey);
}

// nullopt passes through as nullopt, so "no data" stays distinct from "nothing fits this layout".
std::optional<Nubo4MGItems> Nubo4GameUtils::filterMoreGamesItemsByLayoutType(int layoutType,
                                                                             const std::optional<Nubo4MGItems>& items)
{
    if (!items) return std::nullopt;
    Nubo4MGItems result;
    for (const Nubo4ExchangeMGItem& item : *items) {
        if (item.isSupportLayoutType(layoutType)) result.push_back(item);
    }
    return result;
}

// ---- the more-games request ----

namespace {
// Hands out a reference to the pointer, so that purge can reset what defaultInstance created.
Nubo4GameHelper*& helperInstance()
{
    static Nubo4GameHelper* instance = nullptr;
    return instance;
}
}  // namespace

Nubo4GameHelper* Nubo4GameHelper::defaultInstance()
{
    if (!helperInstance()) helperInstance() = new Nubo4GameHelper();
    return helperInstance();
}

// Drops the reference held since creation; the next defaultInstance call builds a new helper.
void Nubo4GameHelper::purge()
{
    if (helperInstance()) helperInstance()->release();
    helperInstance() = nullptr;
}

// The receiver travels with the loader as its app delegate, while the helper itself is the
// loader's delegate.
void Nubo4GameHelper::netGetMoreGames(cocos2d::CCObject* receiver)
{
    Nubo4HttpLoader* loader = createHttpLoader(kMoreGamesRequestId, receiver);
    Nubo4HttpConnInfo::Params params = generatePublicParams();
    params.emplace_back("platform", std::string("ios"));
    connect(loader,
            Nubo4HttpConnInfo::initWithGetRequest(Nubo4SDKDynamicConfig::defaultInstance().apiBase() + kMoreGamesPath,
                                                  params),
            params);
}

void Nubo4GameHelper::connect(Nubo4HttpLoader* loader, const Nubo4HttpConnInfo& info, const Nubo4HttpConnInfo::Params&)
{
    // The connection info has to be on the loader before checkAuth takes it over.
    loader->setConnectionInfo(info);
    Nubo4AuthManager::defaultInstance()->checkAuth(loader);
}

Nubo4HttpConnInfo::Params Nubo4GameHelper::generatePublicParams()
{
    return {};
}

Nubo4HttpLoader* Nubo4GameHelper::createHttpLoader(int requestId, cocos2d::CCObject* appDelegate)
{
    Nubo4HttpLoader* loader = Nubo4HttpLoader::initWithId(requestId);
    loader->setDelegate(this);
    loader->setAppDelegate(appDelegate);
    return loader;
}

// A non-null result holds at least one item; another request id, a missing "games" or an empty
// array gives null.
cocos2d::CCObject* Nubo4GameHelper::parseResponse(int requestId, const Json::Value& response)
{
    if (requestId != kMoreGamesRequestId || !response.isObject()) return nullptr;
    const Json::Value& games = response["games"];
    if (!games.isArray() || games.empty()) return nullptr;
    std::vector<Nubo4MGItem> items;
    for (const Json::Value& record : games) items.push_back(Nubo4MGItem::initWithJSON(record));
    return Nubo4MGItemList::create(std::move(items));
}

void Nubo4GameHelper::onPostConnect(Nubo4HttpLoader* loader)
{
    processSDKResponse(loader, this);
}

void Nubo4GameHelper::onFailed(Nubo4HttpLoader* loader)
{
    processSDKResponseError(loader);
}

// ---- the exchange's banner-list loader ----

Nubo4ExchangeLoader* Nubo4ExchangeLoader::create(const std::string& appKey, const std::string& slotId, int viewType)
{
    auto* loader = new Nubo4ExchangeLoader();
    loader->m_id = platform::exchangeSdk().createLoader(appKey, slotId, viewType);
    loader->autorelease();
    return loader;
}

Nubo4ExchangeLoader::~Nubo4ExchangeLoader()
{
    // A loader may be destroyed after the exchange service is gone, so the service is looked up
    // first.
    if (platform::hasService<platform::IExchangeSdk>()) platform::exchangeSdk().destroyLoader(m_id);
}

void Nubo4ExchangeLoader::setDelegate(platform::ExchangeLoaderDelegate* delegate)
{
    m_delegate = delegate;
    platform::exchangeSdk().setDelegate(m_id, delegate);
}

// Detaches only the delegate that is still current, so an old owner going away can't cut off the
// one that replaced it.
void Nubo4ExchangeLoader::clearDelegate(platform::ExchangeLoaderDelegate* delegate)
{
    if (m_delegate == delegate) setDelegate(nullptr);
}

void Nubo4ExchangeLoader::requestPromoters()
{
    platform::exchangeSdk().requestPromoters(m_id);
}

void Nubo4ExchangeLoader::requestMorePromoters()
{
    platform::exchangeSdk().requestMorePromoters(m_id);
}

bool Nubo4ExchangeLoader::allPromotersLoaded() const
{
    return platform::exchangeSdk().allPromotersLoaded(m_id);
}

Json::Value Nubo4ExchangeLoader::promoters() const
{
    return platform::exchangeSdk().promoters(m_id);
}

Nubo4ExchangeManager& Nubo4ExchangeManager::defaultManager()
{
    static Nubo4ExchangeManager manager;
    return manager;
}

// Reuses one loader for as long as the online slot id stays the same and builds another when it
// changes. The manager owns the result: a caller that keeps it must retain it, since a new slot id
// or resetAll releases it.
Nubo4ExchangeLoader* Nubo4ExchangeManager::bannerListLoader()
{
    Nubo4ExchangeManager& m = defaultManager();
    std::string slotId;
    // A slot id of at most one character means no slot, just like a missing parameter, and drops
    // the loader and the promoters.
    if (!platform::onlineParameters().get(kSlotIdParameter, &slotId) || slotId.size() <= 1) {
        m.resetAll();
        return nullptr;
    }
    if (m.m_loader && m.m_slotId == slotId) return m.m_loader;
    m.m_slotId = slotId;
    Nubo4ExchangeLoader* loader = Nubo4ExchangeLoader::create("", slotId, kBannerListViewType);
    // create returns an autoreleased object; this reference keeps it alive in m_loader.
    loader->retain();
    if (m.m_loader) m.m_loader->release();
    m.m_loader = loader;
    return loader;
}

const Json::Value& Nubo4ExchangeManager::promoters()
{
    return defaultManager().m_promoters;
}

void Nubo4ExchangeManager::setPromoters(const Json::Value& promoters)
{
    defaultManager().m_promoters = promoters;
}

void Nubo4ExchangeManager::resetAll()
{
    m_slotId.clear();
    if (m_loader) m_loader->release();
    m_loader = nullptr;
    m_promoters = Json::Value();
}

}  // namespace nubo4
