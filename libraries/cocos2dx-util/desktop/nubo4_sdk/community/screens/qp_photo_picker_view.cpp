/*
 * Shows the platform's photo album as a grid and hands the one picked picture to a delegate.
 * Listing, reading and decoding run as operations on the picker's own queue, and onMain brings
 * their results back to the main thread, where the views are touched. The operations hold the
 * shared m_alive cell instead of the picker, so a result that comes after destruction finds null
 * and is dropped. One index ties everything together: it is the position in m_assets, and with
 * kPhotoCellTagBase added it is the tag of the cell.
 */
#include "qp/qp_photo_picker_view.h"

#include <functional>
#include <utility>

#include "CCImage.h"
#include "http/http.h"
#include "platform/platform.h"
#include "qp/qp_account_fields.h"
#include "qp/qp_ui_property.h"
#include "qp/qp_utils.h"
#include "qp/qp_view_category.h"
#include "vk/image.h"
#include "vk/image_view.h"

namespace qp {

namespace {

class BlockOperation : public QPOperation {
public:
    explicit BlockOperation(std::function<void()> block) : m_block(std::move(block)) {}
    void main() override { m_block(); }

private:
    std::function<void()> m_block;
};

using Alive = std::shared_ptr<QPPhotoPickerView*>;
// Decoded pixels handed from the worker to the main thread; released wherever the hand-over ends.
using Pixels = std::shared_ptr<cocos2d::CCImage>;

Pixels decode(const std::vector<unsigned char>& bytes)
{
    if (bytes.empty()) return nullptr;
    auto* image = new cocos2d::CCImage();
    // The deleter gives back the reference that new created, so the failed decode below releases
    // the image too.
    Pixels pixels(image, [](cocos2d::CCImage* p) { p->release(); });
    if (!image->initWithImageData(bytes.data(), static_cast<int>(bytes.size()))) return nullptr;
    return pixels;
}

void onMain(std::function<void()> task)
{
    http::defaultQueue()->post(std::move(task));
}

bool accessRefused(const platform::PhotoListing& listing)
{
    return listing.denied;
}

}  // namespace

// ---- cell

QPPhotoCell* QPPhotoCell::init(float side)
{
    auto* cell = new QPPhotoCell();
    cell->setFrame(vk::Rect(0, 0, side, side));
    cell->setBackgroundColor(vk::Color::clear());
    cell->setUserInteractionEnabled(true);
    // The 5 point inset leaves a rim around the picture, where the background colour set by
    // setSelected shows.
    cell->m_imgView = vk::ImageView::create(vk::Rect(5, 5, side - 10, side - 10));
    cell->m_imgView->setBorderColor(vk::Color::black());
    cell->m_imgView->setBorderWidth(1.0f);
    cell->addSubview(cell->m_imgView);
    cell->autorelease();
    return cell;
}

void QPPhotoCell::setSelected(bool selected)
{
    vk::GridViewCell::setSelected(selected);
    setBackgroundColor(selected ? vk::Color::gray(0.5f) : vk::Color::clear());
}

// ---- picker

QPPhotoPickerView* QPPhotoPickerView::initWithFrame(const vk::Rect& frame)
{
    auto* picker = new QPPhotoPickerView();
    picker->setFrame(frame);
    // Must be set before initUI, because loadPhoto copies m_alive into its operation there.
    picker->m_alive = std::make_shared<QPPhotoPickerView*>(picker);
    picker->initUI();
    picker->m_currSelected = -1;
    picker->autorelease();
    return picker;
}

void QPPhotoPickerView::presentOn(QPStackView* stack, QPPhotoPickerViewDelegate* delegate)
{
    const QPUIProperty* theme = QPUIProperty::shareUIProperty();
    QPPhotoPickerView* picker = initWithFrame(vk::Rect(0, 0, static_cast<float>(theme->right_container_width()),
                                                       static_cast<float>(theme->container_height())));
    picker->setDelegate(delegate);
    stack->presentView(picker);
}

QPPhotoPickerView::~QPPhotoPickerView()
{
    *m_alive = nullptr;
    // Cancels what has not begun and waits for the read in progress.
    m_queue.reset();
}

float QPPhotoPickerView::cellSide()
{
    // The 10 is the grid's 5 point margin on both sides, so kColumns cells share the width W - 10
    // given in initUI.
    return static_cast<float>((QPUIProperty::shareUIProperty()->right_container_width() - 10) / kColumns);
}

void QPPhotoPickerView::initUI()
{
    const QPUIProperty* theme = QPUIProperty::shareUIProperty();
    const float W = static_cast<float>(theme->right_container_width());
    const float H = static_cast<float>(theme->container_height());
    const float N = static_cast<float>(theme->right_container_nav_hegiht());
    addPageBackground(this);
    setHeaderView(this);
    setHeaderButton(this, QPHeaderButton_Back, "", this, menu_selector(QPPhotoPickerView::clickBack),
                    QPHeaderPosition_Left);
    setHeaderButton(this, QPHeaderButton_Send, QPUtils::loadString("s_ok"), this,
                    menu_selector(QPPhotoPickerView::clickSelected), QPHeaderPosition_Right);
    m_gridView = vk::GridView::create(vk::Rect(5, N, W - 10, H - N));
    m_gridView->setBackgroundColor(vk::Color::clear());
    m_gridView->setGridDataSource(this);
    m_gridView->setGridDelegate(this);
    addSubview(m_gridView);
    loadPhoto();
}

void QPPhotoPickerView::loadPhoto()
{
    // cellAt and clickSelected use the queue without a null check, so it has to exist before the
    // first photo is listed.
    m_queue = std::make_unique<QPOperationQueue>();
    platform::IPhotoAlbum* album = &platform::photoAlbum();
    Alive alive = m_alive;
    m_queue->addOperation(std::make_shared<BlockOperation>([album, alive] {
        platform::PhotoListing listing = album->listPhotos();
        // A refused album ends the operation with a tip; the grid stays empty.
        if (accessRefused(listing)) {
            onMain([alive] {
                if (QPPhotoPickerView* picker = *alive)
                    showDelayTip(picker, QPUtils::loadString("s_album_acccss_authorty"));
            });
            return;
        }
        // One hand-over per group: the grid grows group by group, always on the main thread.
        for (platform::PhotoGroup& group : listing.groups) {
            // mutable lets the task move the captured list on; in a const closure std::move would
            // copy it.
            onMain([alive, photos = std::move(group.photos)]() mutable {
                if (QPPhotoPickerView* picker = *alive) picker->groupListed(std::move(photos));
            });
        }
    }));
}

void QPPhotoPickerView::groupListed(std::vector<std::string> photos)
{
    // Photos are only appended, so the indexes held by cells, running reads and m_currSelected
    // stay valid when a later group arrives.
    m_assets.insert(m_assets.end(), photos.begin(), photos.end());
    m_gridView->reloadGrid();
}

vk::GridViewCell* QPPhotoPickerView::cellAt(vk::GridView* grid, int row, int column)
{
    // Cells count row by row: if kColumns were 4, row 2 and column 1 would give index 9.
    const int index = row * kColumns + column;
    auto* cell = dynamic_cast<QPPhotoCell*>(grid->dequeueReusableCell(QPPhotoCell::kReuseIdentifier));
    if (!cell) cell = QPPhotoCell::init(cellSide());
    cell->setTag(kPhotoCellTagBase + index);
    // Set in both cases, because a reused cell still carries the selection state of its former
    // index.
    cell->setSelected(index == m_currSelected);
    // The last row can reach past the end: with 7 photos, index 7 gets a cell but no read is
    // queued for it.
    if (index < 0 || index >= static_cast<int>(m_assets.size())) return cell;

    // The thumbnail comes later; a reused cell shows its previous one until then.
    platform::IPhotoAlbum* album = &platform::photoAlbum();
    Alive alive = m_alive;
    // The path is copied because m_assets belongs to the main thread and may grow while the worker
    // reads.
    const std::string url = m_assets[static_cast<size_t>(index)];
    m_queue->addOperation(std::make_shared<BlockOperation>([album, alive, url, index] {
        std::vector<unsigned char> bytes;
        if (!album->readPhoto(url, bytes)) return;
        Pixels pixels = decode(bytes);
        if (!pixels) return;
        onMain([alive, pixels, index] {
            QPPhotoPickerView* picker = *alive;
            if (!picker) return;
            // The cell is looked up by tag on arrival, not captured: one that was reused meanwhile
            // carries another tag, so a late thumbnail does not land on the wrong photo.
            auto* shown = dynamic_cast<QPPhotoCell*>(picker->m_gridView->viewWithTag(kPhotoCellTagBase + index));
            if (shown) shown->imgView()->setImage(vk::Image::withImage(pixels.get()));
        });
    }));
    return cell;
}

void QPPhotoPickerView::selectPhoto(int index)
{
    // The old cell is cleared before the new one is set, so picking the same photo twice leaves it
    // selected. A cell that is not in the grid now gets its state from m_currSelected in cellAt.
    if (m_currSelected >= 0) {
        if (auto* cell = dynamic_cast<vk::GridViewCell*>(m_gridView->viewWithTag(m_currSelected + kPhotoCellTagBase)))
            cell->setSelected(false);
    }
    if (auto* cell = dynamic_cast<vk::GridViewCell*>(m_gridView->viewWithTag(index + kPhotoCellTagBase)))
        cell->setSelected(true);
    m_currSelected = index;
}

void QPPhotoPickerView::dismiss()
{
    auto* stack = dynamic_cast<QPStackView*>(superview());
    // Pops the stack only while the picker is on top, so a repeated call does not close the page
    // beneath it.
    if (stack && stack->topView() == this) stack->dismissView();
}

void QPPhotoPickerView::clickSelected(cocos2d::CCObject*)
{
    // m_confirming is not cleared again here, so repeated clicks start a single read and the
    // delegate hears of one pick at most.
    if (m_currSelected < 0 || m_currSelected >= static_cast<int>(m_assets.size()) || m_confirming) return;
    m_confirming = true;
    platform::IPhotoAlbum* album = &platform::photoAlbum();
    Alive alive = m_alive;
    const std::string url = m_assets[static_cast<size_t>(m_currSelected)];
    m_queue->addOperation(std::make_shared<BlockOperation>([album, alive, url] {
        std::vector<unsigned char> bytes;
        const bool found = album->readPhoto(url, bytes);
        Pixels pixels = found ? decode(bytes) : nullptr;
        onMain([alive, found, pixels] {
            QPPhotoPickerView* picker = *alive;
            if (!picker) return;
            // Keeps the picker alive through dismiss(), which may drop its last reference before
            // the delegate call below uses it.
            vk::CallGuard guard(picker);
            picker->dismiss();
            // A photo that cannot be read closes the picker without calling the delegate; one that
            // was read but not decoded is reported with a null image.
            if (!found) return;
            vk::Image* image = pixels ? vk::Image::withImage(pixels.get()) : nullptr;
            if (QPPhotoPickerViewDelegate* delegate = picker->delegate()) delegate->photoPicked(picker, image);
        });
    }));
}

void QPPhotoPickerView::clickBack(cocos2d::CCObject*)
{
    dismiss();
}

void QPPhotoPickerView::waitForWorker()
{
    // Waits for the operations only; the tasks they posted with onMain may still be pending
    // afterwards.
    if (m_queue) m_queue->waitUntilAllOperationsAreFinished();
}

}  // namespace qp
