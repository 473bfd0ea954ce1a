#pragma once
// The gallery tab: the ".jpg" pictures of the writable folder's "screenshots/", two a page,
// greatest name (the newest time stamp) first. Each picture loads on a thread of its own while
// an hourglass stands in; a tap opens it over the book, a second tap (or the back key) shows
// its buttons (photo album, delete after a question, back), a third closes it.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "game/scenes/imageloader.h"
#include "game/scenes/listtab.h"

namespace cocos2d {
class CCMenu;
class CCMenuItem;
}  // namespace cocos2d

namespace game {
namespace scenes {

class ScreenshotTab : public ListTab {
public:
    static constexpr int kPicturesPerPage = 2;
    static constexpr int kPictureZOrder = 1000;
    static constexpr int kQuestionZOrder = 1001;
    // Tag of a page's menu of picture items.
    static constexpr int kItemMenuTag = 400;

    // Autoreleased.
    static ScreenshotTab* create(BookMenu* book);
    static bool isAvailable() { return true; }
    // Full paths of the ".jpg" files of the folder (unsorted); empty when it cannot be opened.
    static std::vector<std::string> listScreenshots();
    // "<writable folder>screenshots/"
    static std::string folder();

    ~ScreenshotTab() override;

    // Empties the picture queue, shows the site (clamped to the last page) and starts a load.
    void showSite(int siteID) override;
    void onSiteShown(int siteID) override;
    void onTabShown() override;
    void onTabHidden() override;
    void onExit() override;
    bool handleBackKey() override;
    void update(cocos2d::ccTime dt) override;
    // Starts the load of the first waiting picture, if any (one load at a time).
    void loadNextImage();
    // Places the pictures that came in, then starts the next load.
    void processLoadedImages();

    void rebuildPages();
    void onPictureTouched(cocos2d::CCObject* sender);
    void onSaveToAlbum(cocos2d::CCObject* sender);
    void onDelete(cocos2d::CCObject* sender);
    void onDeleteConfirmed(int unused = 0);
    // The opened picture and its buttons take touches (1) or leave them to a question (0).
    void enablePictureTouches(int on);

    std::vector<std::string> const& getScreenshotFiles() const { return screenshotFiles; }
    // The page a picture is listed on.
    cocos2d::CCLayer* getPageOf(std::string const& path) const;
    // The picture items of the shown pages, with the path each stands for.
    std::map<cocos2d::CCMenuItem*, std::string> const& getItems() const { return itemScreenshots; }
    std::string const& getCurrentScreenshot() const { return currentScreenshot; }
    cocos2d::CCMenu* getPictureMenu() const { return pictureMenu; }
    cocos2d::CCMenu* getPictureButtons() const { return pictureButtons; }

private:
    ScreenshotTab();
    bool setup(BookMenu* book);
    void placeScreenshot(std::string const& path, cocos2d::CCNode* sprite);
    void closePicture();
    cocos2d::CCNode* pictureParent();

    std::vector<std::string> screenshotFiles;
    std::map<std::string, cocos2d::CCLayer*> pageOfScreenshot;
    std::map<cocos2d::CCMenuItem*, std::string> itemScreenshots;
    std::string currentScreenshot;
    cocos2d::CCMenu* pictureMenu;
    cocos2d::CCMenu* pictureButtons;
    // A question asked over the picture, and the frame in which the last one was answered:
    // the back key is the question's then.
    bool questionShown;
    unsigned int questionAnsweredFrame;
    ImageQueue pictures;
};

}  // namespace scenes
}  // namespace game
