/*
 * Imitates store product sheets: they are created, loaded, presented and destroyed by id, and the
 * calls that find their sheet are recorded. loadProduct and finish only queue events;
 * dispatchEvents later passes them to the sheet's delegate. Calls with an unknown id do nothing.
 */
#include "platform/store_sheet.h"

#include <algorithm>

#include "platform/call_recorder.h"

namespace platform {

std::unique_ptr<IStoreSheet> IStoreSheet::createDefault()
{
    return std::make_unique<DesktopStoreSheet>();
}

// The pointer is good only until m_sheets changes, so look the sheet up again after creating or
// destroying one.
DesktopStoreSheet::Sheet* DesktopStoreSheet::sheet(int id)
{
    for (Sheet& s : m_sheets) {
        if (s.id == id) return &s;
    }
    return nullptr;
}

int DesktopStoreSheet::createSheet(StoreSheetDelegate* delegate)
{
    m_sheets.push_back(Sheet{m_nextId++, delegate, ""});
    recordCall(kServiceName, "create", CallArgs().set("id", m_sheets.back().id));
    return m_sheets.back().id;
}

void DesktopStoreSheet::loadProduct(int sheetId, const std::string& productId)
{
    Sheet* s = sheet(sheetId);
    if (!s) return;
    s->productId = productId;
    // Without a script products load successfully; otherwise one scripted answer is used per load.
    StoreLoadAnswer answer = StoreLoadAnswer::Loaded;
    if (!m_script.empty()) {
        answer = m_script.front();
        m_script.pop_front();
    }
    recordCall(kServiceName, "load", CallArgs().set("id", sheetId).set("product", productId));
    // Nothing imitates a store that stays silent: the script entry is spent, but no event follows.
    if (answer != StoreLoadAnswer::Nothing) m_pending.push_back(Pending{sheetId, answer});
}

void DesktopStoreSheet::present(int sheetId)
{
    Sheet* s = sheet(sheetId);
    if (!s) return;
    s->presented = true;
    recordCall(kServiceName, "present", CallArgs().set("id", sheetId).set("product", s->productId));
}

void DesktopStoreSheet::destroySheet(int sheetId)
{
    Sheet* s = sheet(sheetId);
    if (!s) return;
    recordCall(kServiceName, s->presented ? "dismiss" : "drop", CallArgs().set("id", sheetId));
    m_sheets.erase(
        std::remove_if(m_sheets.begin(), m_sheets.end(), [sheetId](const Sheet& x) { return x.id == sheetId; }),
        m_sheets.end());
    // Queued events go with the sheet, so its delegate is not told about a sheet already
    // destroyed.
    m_pending.erase(
        std::remove_if(m_pending.begin(), m_pending.end(), [sheetId](const Pending& p) { return p.id == sheetId; }),
        m_pending.end());
}

void DesktopStoreSheet::finish(int sheetId)
{
    // The finish flag decides how this entry is delivered; its answer is not read. The sheet stays
    // presented until destroySheet.
    if (Sheet* s = sheet(sheetId); s && s->presented)
        m_pending.push_back(Pending{sheetId, StoreLoadAnswer::Nothing, true});
}

std::string DesktopStoreSheet::presentedProduct() const
{
    for (const Sheet& s : m_sheets) {
        if (s.presented) return s.productId;
    }
    return "";
}

void DesktopStoreSheet::dispatchEvents()
{
    std::vector<Pending> due;
    // Events that delegates cause during this round land in the emptied m_pending and wait for the
    // next one.
    due.swap(m_pending);
    for (const Pending& p : due) {
        // A delegate may destroy other sheets: look each one up again.
        Sheet* s = sheet(p.id);
        if (!s || !s->delegate) continue;
        // Taken out first so that nothing reads s after the callback, which may destroy this very
        // sheet.
        StoreSheetDelegate* d = s->delegate;
        if (p.finish) {
            recordCall(kServiceName, "finished", CallArgs().set("id", p.id));
            d->storeSheetDidFinish(p.id);
            continue;
        }
        const bool loaded = p.answer == StoreLoadAnswer::Loaded;
        recordCall(kServiceName, loaded ? "loaded" : "failed", CallArgs().set("id", p.id));
        d->storeSheetDidLoad(p.id, loaded, loaded ? "" : "the product could not be loaded");
    }
}

}  // namespace platform
