#pragma once
// The album photo picker: every photo of every album group (platform::photoAlbum()) as
// thumbnails in a four-column grid. A tap marks one photo, confirm reads it at full size,
// dismisses the picker and hands the image to the delegate; back dismisses without a result.
// The album is read on the picker's worker ("nubo4.sdk.community.pickImageQueue"); the list,
// thumbnails and results are handed to the main thread, and reach nothing once the picker is
// gone. GL-free.
#include <memory>
#include <string>
#include <vector>

#include "qp/qp_stack_view.h"
#include "vk/grid_view.h"
#include "vk/weak.h"

namespace vk {
class Image;
class ImageView;
}  // namespace vk

namespace qp {

class QPOperationQueue;
class QPPhotoPickerView;

constexpr int kPhotoCellTagBase = 0x3020001;
constexpr const char* kPickImageQueueName = "nubo4.sdk.community.pickImageQueue";

class QPPhotoPickerViewDelegate : public vk::WeakTarget {
public:
    virtual ~QPPhotoPickerViewDelegate() = default;
    // Once per confirmed pick, after the dismissal; null when the photo no longer decodes.
    virtual void photoPicked(QPPhotoPickerView* picker, vk::Image* image) = 0;
};

class QPPhotoCell : public vk::GridViewCell {
public:
    static constexpr const char* kReuseIdentifier = "QPPhotoCell";
    // Autoreleased, side by side.
    static QPPhotoCell* init(float side);
    const char* className() const override { return "QPPhotoCell"; }
    // Grey when marked, clear otherwise.
    void setSelected(bool selected) override;
    vk::ImageView* imgView() const { return m_imgView; }

private:
    QPPhotoCell() : vk::GridViewCell(kReuseIdentifier) {}
    vk::ImageView* m_imgView = nullptr;  // subview
};

class QPPhotoPickerView : public QPBaseView, public vk::GridViewDataSource, public vk::GridViewDelegate {
public:
    static constexpr int kColumns = 4;

    // Autoreleased; starts reading the album at once.
    static QPPhotoPickerView* initWithFrame(const vk::Rect& frame);
    // A picker of the container's size presented on `stack`, its picks going to `delegate`
    // (held weakly: a pick after the delegate went reaches nobody).
    static void presentOn(QPStackView* stack, QPPhotoPickerViewDelegate* delegate);
    ~QPPhotoPickerView() override;
    const char* className() const override { return "QPPhotoPickerView"; }

    void selectPhoto(int index);
    // Confirm: nothing without a mark.
    void clickSelected(cocos2d::CCObject* sender = nullptr);
    void clickBack(cocos2d::CCObject* sender = nullptr);

    // Grid.
    bool implements(vk::GridViewDataSource::Op op) const override { return true; }
    int numberOfColumns(vk::GridView* grid) override { return kColumns; }
    int numberOfCells(vk::GridView* grid) override { return static_cast<int>(m_assets.size()); }
    vk::GridViewCell* cellAt(vk::GridView* grid, int row, int column) override;
    float columnWidth(vk::GridView* grid) override { return cellSide(); }
    float rowHeight(vk::GridView* grid) override { return cellSide(); }
    using vk::GridViewDelegate::implements;
    bool implements(vk::GridViewDelegate::Op op) const override { return op == Op_DidSelectCell; }
    void didSelectCell(vk::GridView* grid, int index) override { selectPhoto(index); }

    const std::vector<std::string>& assets() const { return m_assets; }
    vk::GridView* gridView() const { return m_gridView; }
    int currSelected() const { return m_currSelected; }
    QPPhotoPickerViewDelegate* delegate() const { return m_delegate.get(); }
    void setDelegate(QPPhotoPickerViewDelegate* delegate) { m_delegate.set(delegate); }
    // Waits until the worker has done what it was given (tests); its results still wait for
    // the main queue.
    void waitForWorker();

private:
    QPPhotoPickerView() = default;
    void initUI();
    void loadPhoto();
    // Main thread: one group's photos arrived.
    void groupListed(std::vector<std::string> photos);
    void dismiss();
    static float cellSide();

    std::vector<std::string> m_assets;
    vk::GridView* m_gridView = nullptr;  // subview
    int m_currSelected = -1;
    vk::Weak<QPPhotoPickerViewDelegate> m_delegate;
    std::unique_ptr<QPOperationQueue> m_queue;
    // Read on the main thread by what the worker hands over; null once the picker is gone.
    std::shared_ptr<QPPhotoPickerView*> m_alive;
    bool m_confirming = false;
};

}  // namespace qp
