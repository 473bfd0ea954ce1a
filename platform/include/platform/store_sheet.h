#pragma once
// The in-app store sheet: a sheet made with a delegate loads one product (its store id), is
// presented over the game and closed by the player. The desktop stand-in records the product
// id and answers each load later (never from inside a call), through dispatchEvents(), from a
// script: loaded, failed or nothing; an unscripted load loads.
#include <deque>
#include <memory>
#include <string>
#include <vector>

namespace platform {

class StoreSheetDelegate {
public:
    virtual ~StoreSheetDelegate() = default;
    // The product's load ended; error is "" on success.
    virtual void storeSheetDidLoad(int sheetId, bool loaded, const std::string& error) = 0;
    // The player closed the presented sheet.
    virtual void storeSheetDidFinish(int sheetId) = 0;
};

enum class StoreLoadAnswer {
    Loaded,
    Failed,
    Nothing,  // the load never answers
};

class IStoreSheet {
public:
    static constexpr const char* kServiceName = "storesheet";

    virtual ~IStoreSheet() = default;
    virtual bool isAvailable() const = 0;
    // A sheet (ids > 0); the delegate is not owned.
    virtual int createSheet(StoreSheetDelegate* delegate) = 0;
    virtual void loadProduct(int sheetId, const std::string& productId) = 0;
    virtual void present(int sheetId) = 0;
    // Closes a presented sheet and forgets it: nothing reaches its delegate afterwards.
    virtual void destroySheet(int sheetId) = 0;
    virtual void dispatchEvents() = 0;

    static std::unique_ptr<IStoreSheet> createDefault();
};

class DesktopStoreSheet : public IStoreSheet {
public:
    bool isAvailable() const override { return m_available; }
    int createSheet(StoreSheetDelegate* delegate) override;
    void loadProduct(int sheetId, const std::string& productId) override;
    void present(int sheetId) override;
    void destroySheet(int sheetId) override;
    void dispatchEvents() override;

    void setAvailable(bool available) { m_available = available; }
    // The answer of the next load (unscripted loads load).
    void scriptLoad(StoreLoadAnswer answer) { m_script.push_back(answer); }
    // The player closes a presented sheet: its delegate hears at the next dispatch.
    void finish(int sheetId);
    size_t sheetCount() const { return m_sheets.size(); }
    // The presented sheet's product id, "" when none is presented.
    std::string presentedProduct() const;

private:
    struct Sheet {
        int id;
        StoreSheetDelegate* delegate;
        std::string productId;
        bool presented = false;
    };
    struct Pending {
        int id;
        StoreLoadAnswer answer;
        bool finish = false;
    };
    Sheet* sheet(int id);

    bool m_available = true;
    std::vector<Sheet> m_sheets;
    std::deque<StoreLoadAnswer> m_script;
    std::vector<Pending> m_pending;
    int m_nextId = 1;
};

}  // namespace platform
