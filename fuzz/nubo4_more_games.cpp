// Outside records of the cross promotion: a "games/moregames.json" reply through the reply rules
// and the item parser, promoter records as the exchange delivers them, and the exchange
// stand-in's promoter file. The first byte picks which.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <json/value.h>

#include "cocos2d.h"
#include "nubo4/nubo4_more_games.h"
#include "nubo4/nubo4_sdk_utils.h"
#include "platform/exchange_sdk.h"

// Feeds the bytes after the first to one of three parsers and traps when a result breaks a rule of
// that parser. Input that a parser refuses is no failure in itself: the run just returns 0.
// Logging is silenced once per process, before the first input is looked at.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool quiet = [] {
        cocos2d::CCLogSetSink([](const std::string&) {});
        return true;
    }();
    (void)quiet;
    if (size < 1) {
        return 0;
    }
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    switch (data[0] % 3) {
    case 0: {
        const nubo4::Nubo4ReplyOutcome outcome = nubo4::evaluateSDKResponse(200, text);
        if (!outcome.success) {
            return 0;
        }
        cocos2d::CCObject* parsed = nubo4::Nubo4GameHelper::defaultInstance()->parseResponse(200, outcome.response);
        if (auto* list = dynamic_cast<nubo4::Nubo4MGItemList*>(parsed)) {
            // One item for each entry of "games": a reply with three games must give a list of
            // three, with no entry dropped for being malformed.
            if (list->items.size() != outcome.response["games"].size()) {
                __builtin_trap();
            }
            list->retain();
            list->release();
        }
        break;
    }
    case 1: {
        Json::Value records;
        // The brackets make the bytes an array, so "{},{}" is two records and an empty text is
        // none.
        if (!nubo4::parseJson("[" + text + "]", &records)) {
            return 0;
        }
        for (const Json::Value& record : records) {
            const nubo4::Nubo4ExchangeMGItem item = nubo4::Nubo4ExchangeMGItem::initWithJSON(record);
            if (item.gameId.empty() || item.bannerImageUrl != item.thumbnailUrl) {
                __builtin_trap();
            }
        }
        break;
    }
    default: {
        std::vector<Json::Value> pages;
        std::string error;
        // A refusal must come with a reason; pages that were accepted are not checked further.
        if (!platform::DesktopExchangeSdk::parsePages(text, &pages, &error) && error.empty()) {
            __builtin_trap();
        }
        break;
    }
    }
    return 0;
}
