/*
 * Simulates an exchange that delivers promoters page by page, with the pages read from a JSON
 * file. Loaders queue requests for single pages; dispatchEvents answers them, adds the page's
 * records to the loader's list and tells its delegate. A loader's pagesDelivered is both its
 * progress and the index of the page to ask for next. While m_failure holds a text, dispatched
 * requests fail with it.
 */
#include "platform/exchange_sdk.h"

#include <json/json.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "platform/call_recorder.h"

namespace platform {

namespace {

// The error message in parsePages spells this limit out, so the two have to change together.
constexpr size_t kMaxPromoterFileBytes = 4 * 1024 * 1024;

// The id may be text or a whole number, so "42" and 42 both give the text 42. Anything else gives
// an empty string.
std::string promoterText(const Json::Value& promoter)
{
    if (!promoter.isObject() || !promoter.isMember("promoter")) return "";
    const Json::Value& id = promoter["promoter"];
    if (id.isString()) return id.asString();
    if (id.isIntegral()) return std::to_string(id.asLargestInt());
    return "";
}

}  // namespace

std::unique_ptr<IExchangeSdk> IExchangeSdk::createDefault()
{
    return std::make_unique<DesktopExchangeSdk>();
}

// Writes to pages only after the whole text has passed, so a failure leaves them as they were.
// Failures write to error without a test, so it must not be null.
bool DesktopExchangeSdk::parsePages(const std::string& text, std::vector<Json::Value>* pages, std::string* error)
{
    if (text.size() > kMaxPromoterFileBytes) {
        *error = "the promoter file is larger than 4 MiB";
        return false;
    }
    Json::CharReaderBuilder builder;
    builder["collectComments"] = false;
    builder["stackLimit"] = 64;
    // By default JsonCpp accepts repeated keys and ignores text after the root value; this setting
    // and the next turn both into errors.
    builder["rejectDupKeys"] = true;
    builder["failIfExtra"] = true;
    Json::Value root;
    std::string message;
    std::istringstream in(text);
    if (!Json::parseFromStream(builder, in, &root, &message)) {
        *error = "the promoter file is no JSON: " + message;
        return false;
    }
    // The object test has to come first, because looking up a key in a list or a number is an
    // error in JsonCpp. A missing "pages" reads as null and is refused here too.
    if (!root.isObject() || !root["pages"].isArray()) {
        *error = "the promoter file needs {\"pages\": [[record, ...], ...]}";
        return false;
    }
    std::vector<Json::Value> result;
    for (const Json::Value& page : root["pages"]) {
        // An empty list passes as a page, and the records inside are not checked.
        if (!page.isArray()) {
            *error = "every page of the promoter file is a list of records";
            return false;
        }
        result.push_back(page);
    }
    *pages = std::move(result);
    return true;
}

bool DesktopExchangeSdk::loadPages(const std::string& path, std::string* error)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        *error = "cannot read " + path;
        return false;
    }
    std::ostringstream text;
    text << in.rdbuf();
    std::vector<Json::Value> pages;
    if (!parsePages(text.str(), &pages, error)) {
        *error = path + ": " + *error;
        return false;
    }
    // Replaced only after a successful parse. Existing loaders keep their progress, so their next
    // request counts into the new pages.
    m_pages = std::move(pages);
    return true;
}

DesktopExchangeSdk::Loader* DesktopExchangeSdk::loader(int id)
{
    for (Loader& l : m_loaders) {
        if (l.id == id) return &l;
    }
    return nullptr;
}

int DesktopExchangeSdk::createLoader(const std::string& appKey, const std::string& slotId, int viewType)
{
    Loader l;
    l.id = m_nextId++;
    l.slotId = slotId;
    m_loaders.push_back(l);
    recordCall(kServiceName, "createLoader",
               CallArgs().set("id", l.id).set("appKey", appKey).set("slotId", slotId).set("viewType", viewType));
    return l.id;
}

void DesktopExchangeSdk::destroyLoader(int loaderId)
{
    m_loaders.erase(
        std::remove_if(m_loaders.begin(), m_loaders.end(), [loaderId](const Loader& l) { return l.id == loaderId; }),
        m_loaders.end());
    m_pending.erase(
        std::remove_if(m_pending.begin(), m_pending.end(), [loaderId](const Pending& p) { return p.id == loaderId; }),
        m_pending.end());
    recordCall(kServiceName, "destroyLoader", CallArgs().set("id", loaderId));
}

void DesktopExchangeSdk::setDelegate(int loaderId, ExchangeLoaderDelegate* delegate)
{
    if (Loader* l = loader(loaderId)) l->delegate = delegate;
}

// Does not check the page number; a page past the end is queued as well and fails when it is
// dispatched.
void DesktopExchangeSdk::queuePage(int loaderId, size_t page)
{
    recordCall(kServiceName, "request", CallArgs().set("id", loaderId).set("page", static_cast<long long>(page)));
    m_pending.push_back(Pending{loaderId, page});
}

void DesktopExchangeSdk::requestPromoters(int loaderId)
{
    if (Loader* l = loader(loaderId)) {
        // Starts over from page 0, and the old list is emptied so that its records do not appear
        // twice.
        l->pagesDelivered = 0;
        l->promoters = Json::Value(Json::arrayValue);
        queuePage(loaderId, 0);
    }
}

// After pages 0 and 1 have been delivered this asks for page 2. The index moves on at delivery, so
// wait for the answer before asking again.
void DesktopExchangeSdk::requestMorePromoters(int loaderId)
{
    if (Loader* l = loader(loaderId)) queuePage(loaderId, l->pagesDelivered);
}

// An unknown loader counts as done, and so does any loader while there are no pages, as 0 >= 0
// holds.
bool DesktopExchangeSdk::allPromotersLoaded(int loaderId)
{
    Loader* l = loader(loaderId);
    return !l || l->pagesDelivered >= m_pages.size();
}

Json::Value DesktopExchangeSdk::promoters(int loaderId)
{
    Loader* l = loader(loaderId);
    return l ? l->promoters : Json::Value(Json::arrayValue);
}

void DesktopExchangeSdk::reportImpression(const Json::Value& promoters)
{
    std::vector<std::string> ids;
    if (promoters.isArray()) {
        // A promoter without a usable id still adds an empty string, so the list matches the
        // promoters in length and order.
        for (const Json::Value& p : promoters) ids.push_back(promoterText(p));
    }
    recordCall(kServiceName, "impression", CallArgs().set("promoters", std::move(ids)));
}

void DesktopExchangeSdk::reportClick(const Json::Value& promoter, int index)
{
    recordCall(kServiceName, "click", CallArgs().set("promoter", promoterText(promoter)).set("index", index));
}

void DesktopExchangeSdk::dispatchEvents()
{
    std::vector<Pending> due;
    // Requests that a delegate makes during this round land in the emptied queue and wait for the
    // next one.
    due.swap(m_pending);
    for (const Pending& p : due) {
        Loader* l = loader(p.id);
        if (!l) continue;
        std::string error = m_failure;
        // A set failure takes precedence over this check. With 3 pages, page 2 is the last that
        // succeeds and page 3 gives "no promoters".
        if (error.empty() && (m_pages.empty() || p.page >= m_pages.size())) error = "no promoters";
        if (error.empty()) {
            for (const Json::Value& record : m_pages[p.page]) l->promoters.append(record);
            // Updated before the delegate is called, so promoters and allPromotersLoaded already
            // include this page when it asks. A failed request changes neither.
            l->pagesDelivered = p.page + 1;
            ++m_served;
        }
        recordCall(kServiceName, error.empty() ? "finished" : "failed",
                   CallArgs().set("id", p.id).set("page", static_cast<long long>(p.page)).set("error", error));
        // The loader is not touched after this line, because the delegate may create or destroy
        // loaders and leave l dangling.
        ExchangeLoaderDelegate* d = l->delegate;
        if (!d) continue;
        if (error.empty()) {
            d->exchangeLoaderFinished(p.id);
        } else {
            d->exchangeLoaderFailed(p.id, error);
        }
    }
}

}  // namespace platform
