/*
 * Builds the gallery pages from the screenshot folder, fills the shown pages as pictures finish
 * loading, and runs the picture opened over the book. rebuildPages fixes which page each path
 * belongs to; onSiteShown queues a page's paths and sets up hourglass items, and update hands
 * finished sprites to placeScreenshot, which finds the item by path. itemScreenshots links the two
 * halves: it holds raw item pointers, so rebuildPages and showSite empty it before new items are
 * made. The opened picture normally hangs from the book's parent, not from this tab, so
 * closePicture has to take it down.
 */
#include "game/scenes/screenshottab.h"

#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <iterator>

#include "CCDirector.h"
#include "CCFileUtils.h"
#include "CCImage.h"
#include "CCLabelTTF.h"
#include "CCMenu.h"
#include "CCSprite.h"
#include "CCTexture2D.h"
#include "CCTextureCache.h"
#include "CCTouchDispatcher.h"
#include "game/scenes/bookmenu.h"
#include "game/scenes/question.h"
#include "game/scenes/uihelpers.h"
#include "platform/photo_album.h"
#include "platform/services.h"
#include "util/menuitemspriteext.h"
#include "zklang/fonts.h"
#include "zklang/zklang.h"
#include "zkutil/strutil.h"

using namespace cocos2d;

namespace game {
namespace scenes {

namespace {

const char* const kClickSound = "sfx_playeractions_button_click";
const ccColor3B kPageText = {82, 42, 0};

// The opened picture and its buttons hear touches before the book and keep them.
class PictureMenu : public CCMenu {
public:
    static PictureMenu* create()
    {
        auto* menu = new PictureMenu();
        if (!menu->init()) {
            delete menu;
            return nullptr;
        }
        menu->autorelease();
        return menu;
    }
    void registerWithTouchDispatcher() override
    {
        // cocos2d serves lower priority numbers first, and the last argument makes the menu
        // swallow the touches it claims, so a tap on the open picture does not also reach the
        // items beneath it.
        CCTouchDispatcher::sharedDispatcher()->addTargetedDelegate(this, kCCMenuTouchPriority - 2, true);
    }
};

// Fits a picture into 45% of the page height and 90% of its width, keeping its proportions and
// never enlarging it. On a 400 x 600 page a 960 x 640 picture gives min(270 / 640, 360 / 960) =
// 0.375 and is drawn 360 x 240. A side of zero or less gives 1, which avoids the division.
float pictureScale(CCSize const& picture, CCSize const& page)
{
    if (picture.width <= 0 || picture.height <= 0) {
        return 1.0f;
    }
    return std::min(std::min(0.45f * page.height / picture.height, 1.0f),
                    std::min(0.9f * page.width / picture.width, 1.0f));
}

}  // namespace

ScreenshotTab::ScreenshotTab()
    : pictureMenu(nullptr), pictureButtons(nullptr), questionShown(false), questionAnsweredFrame(0)
{
}

ScreenshotTab::~ScreenshotTab()
{
    pictures.close();
    // The opened menus hang from another node and call back into this tab, so they must go before
    // it does.
    closePicture();
}

ScreenshotTab* ScreenshotTab::create(BookMenu* book)
{
    auto* tab = new ScreenshotTab();
    if (!tab->setup(book)) {
        delete tab;
        return nullptr;
    }
    tab->autorelease();
    return tab;
}

bool ScreenshotTab::setup(BookMenu* book)
{
    if (!CCLayer::init()) {
        return false;
    }
    setTitle("T_GAME_TAB_GALLERY");
    setBookMenu(book);
    setIconFrame("book_icon_decor.png");
    setButtonId("BTN_BOOK_TAB_SCREENSHOTS");
    // The pages have to exist before a site can be shown.
    rebuildPages();
    showSite(0);
    return true;
}

std::string ScreenshotTab::folder()
{
    return CCFileUtils::getWriteablePath() + "screenshots/";
}

std::vector<std::string> ScreenshotTab::listScreenshots()
{
    std::vector<std::string> paths;
    const std::string dirPath = folder();
    DIR* dir = ::opendir(dirPath.c_str());
    if (!dir) {
        return paths;
    }
    while (dirent* entry = ::readdir(dir)) {
        const std::string path = dirPath + entry->d_name;
        // The suffix test also drops the "." and ".." entries.
        if (zkutil::StrUtil::endsWith(path, ".jpg")) {
            paths.push_back(path);
        }
    }
    ::closedir(dir);
    return paths;
}

void ScreenshotTab::rebuildPages()
{
    // The pages are emptied through the map before it is cleared and before dropPages, while the
    // pointers in it still hold. Two pictures can share a page; the second pass then finds it
    // empty already.
    for (auto const& entry : pageOfScreenshot) {
        entry.second->removeAllChildrenWithCleanup(true);
    }
    pageOfScreenshot.clear();
    screenshotFiles.clear();
    itemScreenshots.clear();
    dropPages();

    std::vector<std::string> paths = listScreenshots();
    // readdir promises no order. Sorting and then reversing puts "b.jpg" ahead of "a.jpg".
    std::sort(paths.begin(), paths.end());
    std::reverse(paths.begin(), paths.end());

    // Records each path with the page it was laid on; at two a page, five pictures take three
    // pages. The lambda holds paths by reference, so it must not be kept beyond this call.
    layOutPages(paths.size(), kPicturesPerPage, [this, &paths](size_t i, CCLayer* page) {
        screenshotFiles.push_back(paths[i]);
        pageOfScreenshot[paths[i]] = page;
    });
    if (paths.empty()) {
        // The one empty page says so; the right page shows the illustration.
        const CCSize size = leftPageRect().size;
        // front() relies on layOutPages making a page even for a count of zero.
        CCLayer* empty = pages.front();
        CCLabelTTF* label =
            CCLabelTTF::labelWithString(zkutil::localize("T_MENU_GALLERY_NOPICS").c_str(), CCSize(size.width, 0),
                                        CCTextAlignmentCenter, getFontName(1), static_cast<float>(getFontSize(2)));
        label->setColor(kPageText);
        label->setAnchorPoint(CCPoint(0.5f, 0.5f));
        // Page content hangs below the page's origin, so the middle lies at minus half the height.
        label->setPosition(CCPoint(size.width / 2, -size.height / 2));
        empty->addChild(label, 100);
        CCLayer* illustration = CCLayer::node();
        illustration->setContentSize(size);
        addIllustration(illustration, 100);
        addPage(illustration);
    } else {
        padToSpread();
    }
}

CCLayer* ScreenshotTab::getPageOf(std::string const& path) const
{
    auto it = pageOfScreenshot.find(path);
    return it == pageOfScreenshot.end() ? nullptr : it->second;
}

void ScreenshotTab::showSite(int siteID)
{
    // onSiteShown adds to both the queue and the item map, so what the previous site left there
    // goes first. The load is started last, once there can be something to load.
    pictures.clear();
    itemScreenshots.clear();
    showSiteWithin(siteID);
    loadNextImage();
}

void ScreenshotTab::loadNextImage()
{
    pictures.loadNext();
}

void ScreenshotTab::processLoadedImages()
{
    pictures.deliver([this](std::string const& name, CCSprite* sprite) { placeScreenshot(name, sprite); });
}

void ScreenshotTab::onSiteShown(int siteID)
{
    CCLayer* page = pageOfSite(siteID);
    if (!page) {
        return;
    }
    // Frees the textures that only the cache still holds, before this page asks for more.
    CCTextureCache::sharedTextureCache()->removeUnusedTextures();
    // The page's items are made afresh: an earlier menu of the page goes.
    for (int guard = 0; guard < 8; ++guard) {
        CCNode* old = page->getChildByTag(kItemMenuTag);
        if (!old) {
            break;
        }
        page->removeChild(old, true);
    }
    const CCSize size = page->getContentSize();
    CCMenu* menu = nullptr;
    int i = 0;
    for (std::string const& path : screenshotFiles) {
        if (getPageOf(path) != page) {
            continue;
        }
        pictures.push(path);
        CCSprite* hourglass = UiHelpers::frameSprite("hourglass.png");
        CCMenuItemSprite* item = CCMenuItemSprite::itemFromNormalSprite(hourglass, nullptr, this,
                                                                        menu_selector(ScreenshotTab::onPictureTouched));
        const CCSize itemSize = hourglass->getContentSize();
        const float s = pictureScale(itemSize, size);
        item->setScale(s);
        item->setAnchorPoint(CCPoint(0.5f, 0.5f));
        // The centre sits 20% of the page height plus the scaled hourglass height below the top,
        // the second one half a page lower. With a page 600 high and a hourglass of 64 at scale 1
        // that is -184 and -484. The picture keeps this centre later; at most 270 high, it stays
        // clear of its neighbour 300 away.
        const float y = i == 0 ? -(s * itemSize.height) - 0.2f * size.height
                               : -0.5f * size.height - s * itemSize.height - 0.2f * size.height;
        item->setPosition(CCPoint(0.5f * size.width, y));
        // An item cannot be tapped until placeScreenshot has swapped the hourglass for the
        // picture; otherwise the hourglass itself would open.
        item->setIsEnabled(false);
        itemScreenshots[item] = path;
        if (!menu) {
            menu = CCMenu::node();
            menu->setAnchorPoint(CCPoint(0.5f, 0.5f));
            menu->setPosition(CCPoint(0, 0));
        }
        menu->addChild(item);
        ++i;
    }
    if (menu) {
        page->addChild(menu, 1, kItemMenuTag);
    }
    // Pages with pictures have their menu by now and the "no pictures" page has its label, so the
    // illustration goes only to a page left bare.
    if (page->getChildrenCount() == 0) {
        addIllustration(page, 1);
    }
}

void ScreenshotTab::onTabShown()
{
    // Loaded pictures are placed from update, so the tab has to be scheduled for them to appear.
    scheduleUpdate();
}

void ScreenshotTab::onTabHidden()
{
    unscheduleUpdate();
}

void ScreenshotTab::onExit()
{
    LegacyTab::onExit();
    unscheduleUpdate();
}

void ScreenshotTab::update(ccTime)
{
    processLoadedImages();
}

void ScreenshotTab::placeScreenshot(std::string const& path, CCNode* sprite)
{
    // The path is the only link between a finished load and its item. If the site has changed and
    // no item stands for the path any more, the sprite is simply not used.
    for (auto const& entry : itemScreenshots) {
        if (entry.second != path) {
            continue;
        }
        auto* item = static_cast<CCMenuItemSprite*>(entry.first);
        CCLayer* page = getPageOf(path);
        const CCSize pageSize = page ? page->getContentSize() : leftPageRect().size;
        item->setNormalImage(sprite);
        // The touch area follows the item's content size, which must change from the hourglass's
        // to the picture's. The scale is worked out anew for the same reason; the position stays.
        item->setContentSize(sprite->getContentSize());
        item->setIsEnabled(true);
        item->setScale(pictureScale(sprite->getContentSize(), pageSize));
        return;
    }
}

// The book's parent lets the picture lie over the whole book. Without one the book itself serves,
// and without a book the tab.
CCNode* ScreenshotTab::pictureParent()
{
    BookMenu* book = getBookMenu();
    if (book && book->getParent()) {
        return book->getParent();
    }
    return book ? static_cast<CCNode*>(book) : static_cast<CCNode*>(this);
}

// Serves the page items, the opened picture and the back button alike; the step is chosen by which
// menus exist. No picture menu means open, a picture menu without buttons means add them, both
// mean close. Buttons therefore never come without a picture, and a new menu must keep to this
// order.
void ScreenshotTab::onPictureTouched(CCObject* sender)
{
    if (!pictureMenu) {
        auto* item = dynamic_cast<CCMenuItemSprite*>(sender);
        auto found = item ? itemScreenshots.find(item) : itemScreenshots.end();
        currentScreenshot = found == itemScreenshots.end() ? std::string() : found->second;
        auto* image = item ? dynamic_cast<CCSprite*>(item->getNormalImage()) : nullptr;
        if (!image || !image->getTexture()) {
            return;
        }
        // The full view shares the texture of the page's item, so nothing is read from disk again.
        CCSprite* picture = CCSprite::spriteWithTexture(image->getTexture());
        CCMenuItemSprite* full = CCMenuItemSprite::itemFromNormalSprite(picture, nullptr, this,
                                                                        menu_selector(ScreenshotTab::onPictureTouched));
        full->setAnchorPoint(CCPoint(0, 0));
        full->setPosition(CCPoint(0, 0));
        pictureMenu = PictureMenu::create();
        pictureMenu->addChild(full);
        pictureMenu->setAnchorPoint(CCPoint(0, 0));
        pictureMenu->setPosition(CCPoint(0, 0));
        // The tab keeps its own reference beside the parent's, so the pointer stays valid until
        // closePicture even if the parent drops its children first.
        pictureMenu->retain();
        pictureParent()->addChild(pictureMenu, kPictureZOrder);
        return;
    }
    if (!pictureButtons) {
        struct Button {
            const char* frame;
            SEL_MenuHandler action;
            CCPoint anchor;
        };
        // The anchors spread the row: the first button ends at its aligned point, the middle one
        // is centred on it and the last starts there. The y anchor of 0 stands them all on the
        // same bottom line.
        const Button buttons[] = {
            {"but_publish_ios.png", menu_selector(ScreenshotTab::onSaveToAlbum), CCPoint(1, 0)},
            {"but_delete.png", menu_selector(ScreenshotTab::onDelete), CCPoint(0.5f, 0)},
            {"but_back.png", menu_selector(ScreenshotTab::onPictureTouched), CCPoint(0, 0)},
        };
        pictureButtons = PictureMenu::create();
        for (Button const& b : buttons) {
            CCSprite* face = UiHelpers::frameSprite(b.frame);
            CCSprite* back = UiHelpers::frameSprite("hud_but_free.png");
            back->setPosition(CCPoint(face->getContentSize().width / 2, face->getContentSize().height / 2));
            face->addChild(back, -1);
            util::MenuItemSpriteExt* button =
                util::MenuItemSpriteExt::create(face, nullptr, this, b.action, kClickSound, true, false, false, "");
            button->setAnchorPoint(b.anchor);
            button->setScale(1.25f);
            pictureButtons->addChild(button);
        }
        // Aligning uses the items' scaled widths, so it comes after the scales are set.
        pictureButtons->alignItemsHorizontally();
        pictureButtons->setAnchorPoint(CCPoint(0.5f, 0));
        pictureButtons->setPosition(CCPoint(CCDirector::sharedDirector()->getWinSize().width / 2, 0));
        pictureButtons->retain();
        pictureParent()->addChild(pictureButtons, kPictureZOrder);
        return;
    }
    closePicture();
}

// Also works when one menu or both are missing, and a second call does nothing because the
// pointers are reset. The question flag is cleared here because onDeleteConfirmed comes this way
// without calling enablePictureTouches.
void ScreenshotTab::closePicture()
{
    questionShown = false;
    for (CCMenu** menu : {&pictureButtons, &pictureMenu}) {
        if (*menu) {
            (*menu)->removeFromParentAndCleanup(true);
            (*menu)->release();
            *menu = nullptr;
        }
    }
}

// Takes an int rather than a bool because the questions call it through an int selector, with 1
// once answered.
void ScreenshotTab::enablePictureTouches(int on)
{
    questionShown = on == 0;
    if (on) {
        questionAnsweredFrame = CCDirector::sharedDirector()->getTotalFrames();
    }
    for (CCMenu* menu : {pictureMenu, pictureButtons}) {
        if (menu) {
            menu->setIsTouchEnabled(on != 0);
        }
    }
}

// True tells the caller the key was used up, even when the picture stays open. If a question is
// answered in frame 500, a back key handled in that frame leaves the picture alone, and one in
// frame 501 closes it.
bool ScreenshotTab::handleBackKey()
{
    if (!pictureMenu && !pictureButtons) {
        return false;
    }
    // The key closes what is on top: a question over the picture answers it alone, else the
    // picture closes, with its buttons or without.
    if (!questionShown && questionAnsweredFrame != CCDirector::sharedDirector()->getTotalFrames()) {
        closePicture();
    }
    return true;
}

void ScreenshotTab::onSaveToAlbum(CCObject*)
{
    std::ifstream in(currentScreenshot, std::ios::binary);
    // The extra parentheses round the first iterator are needed: without them this line would
    // declare a function instead of a vector.
    std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (bytes.empty()) {
        CCLog("gallery: cannot read %s", currentScreenshot.c_str());
    } else {
        const platform::PhotoSaveResult result = platform::service<platform::IPhotoAlbum>().saveImage(bytes);
        CCLog("gallery: %s %s", result.ok ? "saved to the album as" : "album refused the picture:",
              result.ok ? result.assetUrl.c_str() : result.error.c_str());
    }
    Question* question = Question::createWithText("T_GAME_SCREENSHOT_TO_GALLERY");
    question->showCancelButton(false);
    // Both ways out of the question give the picture its touches back.
    question->setOkCallback(this, int_selector(ScreenshotTab::enablePictureTouches), 1);
    question->setCancelCallback(this, int_selector(ScreenshotTab::enablePictureTouches), 1);
    enablePictureTouches(0);
    question->setAnchorPoint(CCPoint(0, 0));
    pictureParent()->addChild(question, kQuestionZOrder);
}

void ScreenshotTab::onDelete(CCObject*)
{
    // Keeps what follows the last slash, so ".../screenshots/a.jpg" is asked about as "a.jpg".
    // Without a slash npos + 1 wraps to 0 and the whole text stays.
    const std::string name = currentScreenshot.substr(currentScreenshot.find_last_of('/') + 1);
    Question* question = Question::createWithText(
        zkutil::localizeWithParams(std::string("T_GAME_QUESTION_DELETE"), zkutil::LocalizeParams{{"TOWNNAME", name}}));
    question->setOkCallback(this, int_selector(ScreenshotTab::onDeleteConfirmed), 0);
    question->setCancelCallback(this, int_selector(ScreenshotTab::enablePictureTouches), 1);
    enablePictureTouches(0);
    question->setAnchorPoint(CCPoint(0, 0));
    pictureParent()->addChild(question, kQuestionZOrder);
}

// The file has to go first, because rebuildPages reads the folder again. The picture is closed
// before the pages are replaced, and the current site is shown last, on the new pages.
void ScreenshotTab::onDeleteConfirmed(int)
{
    if (!currentScreenshot.empty()) {
        ::unlink(currentScreenshot.c_str());
    }
    closePicture();
    rebuildPages();
    showSite(getCurrentSite());
}

}  // namespace scenes
}  // namespace game
