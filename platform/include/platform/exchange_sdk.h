#pragma once
// The cross-promotion exchange SDK: a data loader made for (application key, slot id, view
// type) delivers promoter records page by page to its delegate (finished or failed, never
// from inside a call), tells whether all are loaded, fetches the next page on request, and
// takes impression and click reports. The desktop stand-in serves the pages of a JSON file
// (kelmora --exchange-promoters FILE) and records the reports.
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <json/value.h>

namespace platform {

class ExchangeLoaderDelegate {
public:
    virtual ~ExchangeLoaderDelegate() = default;
    virtual void exchangeLoaderFinished(int loaderId) = 0;
    virtual void exchangeLoaderFailed(int loaderId, const std::string& error) = 0;
};

class IExchangeSdk {
public:
    static constexpr const char* kServiceName = "exchange";

    virtual ~IExchangeSdk() = default;
    // A loader (ids > 0); the slot id selects the promoters.
    virtual int createLoader(const std::string& appKey, const std::string& slotId, int viewType) = 0;
    virtual void destroyLoader(int loaderId) = 0;
    // Not owned; null detaches.
    virtual void setDelegate(int loaderId, ExchangeLoaderDelegate* delegate) = 0;
    // The first page, in the background (the delegate hears later).
    virtual void requestPromoters(int loaderId) = 0;
    // The next page, in the background.
    virtual void requestMorePromoters(int loaderId) = 0;
    virtual bool allPromotersLoaded(int loaderId) = 0;
    // Every record delivered since the first page, in order (an array; records are whatever
    // the exchange sent).
    virtual Json::Value promoters(int loaderId) = 0;
    virtual void reportImpression(const Json::Value& promoters) = 0;
    virtual void reportClick(const Json::Value& promoter, int index) = 0;
    virtual void dispatchEvents() = 0;

    static std::unique_ptr<IExchangeSdk> createDefault();
};

class DesktopExchangeSdk : public IExchangeSdk {
public:
    int createLoader(const std::string& appKey, const std::string& slotId, int viewType) override;
    void destroyLoader(int loaderId) override;
    void setDelegate(int loaderId, ExchangeLoaderDelegate* delegate) override;
    void requestPromoters(int loaderId) override;
    void requestMorePromoters(int loaderId) override;
    bool allPromotersLoaded(int loaderId) override;
    Json::Value promoters(int loaderId) override;
    void reportImpression(const Json::Value& promoters) override;
    void reportClick(const Json::Value& promoter, int index) override;
    void dispatchEvents() override;

    // The pages of a promoter file: {"pages": [[record, ...], ...]}; false with a reason on
    // anything else (records themselves are not checked: they are the exchange's data).
    static bool parsePages(const std::string& text, std::vector<Json::Value>* pages, std::string* error);
    bool loadPages(const std::string& path, std::string* error);
    void setPages(std::vector<Json::Value> pages) { m_pages = std::move(pages); }
    // Requests fail (with that error) while set; "" serves again. Without pages every
    // request fails with "no promoters".
    void setFailure(const std::string& error) { m_failure = error; }
    size_t loaderCount() const { return m_loaders.size(); }
    int requestsServed() const { return m_served; }

private:
    struct Loader {
        int id;
        std::string slotId;
        ExchangeLoaderDelegate* delegate = nullptr;
        size_t pagesDelivered = 0;
        Json::Value promoters{Json::arrayValue};
    };
    struct Pending {
        int id;
        size_t page;
    };
    Loader* loader(int id);
    void queuePage(int loaderId, size_t page);

    std::vector<Loader> m_loaders;
    std::vector<Json::Value> m_pages;
    std::vector<Pending> m_pending;
    std::string m_failure;
    int m_nextId = 1;
    int m_served = 0;
};

}  // namespace platform
