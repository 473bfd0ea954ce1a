// The gallery tab: ".jpg" files of "screenshots/" newest name first, two a page, pictures from
// loader threads in place of the hourglasses, the three-step picture view with the back key,
// the photo album, deletion with the site clamped, and late pictures never reaching a gone tab.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "CCImage.h"
#include "CCLabelTTF.h"
#include "CCMenu.h"
#include "CCSprite.h"
#include "book_tab_test_support.h"
#include "game/scenes/bookmenu.h"
#include "game/scenes/imageloader.h"
#include "game/scenes/question.h"
#include "game/scenes/screenshottab.h"
#include "platform/photo_album.h"
#include "platform/services.h"
#include "util/menuitemspriteext.h"
#include "zklang/zklang.h"

using namespace cocos2d;
using game::scenes::BookMenu;
using game::scenes::ImageInbox;
using game::scenes::Question;
using game::scenes::ScreenshotTab;

namespace {

// An album that keeps what it is given.
class KeepingAlbum : public platform::IPhotoAlbum {
public:
    platform::PhotoSaveResult saveImage(const std::vector<unsigned char>& bytes) override
    {
        saved.push_back(bytes.size());
        platform::PhotoSaveResult r;
        r.ok = true;
        r.assetUrl = "album/1.jpg";
        return r;
    }
    std::vector<size_t> saved;
};

class ScreenshotTabTest : public booktabtest::BookTabTest {
protected:
    ScreenshotTabTest() : BookTabTest("gallery") {}

    void TearDown() override
    {
        BookTabTest::TearDown();
        platform::reset();
    }

    // A JPEG of one colour in the screenshots folder.
    std::string shot(const std::string& name, unsigned char r, unsigned char g, unsigned char b, int w = 96, int h = 64)
    {
        std::filesystem::create_directories(ScreenshotTab::folder());
        CCImage image;
        booktabtest::fillImage(image, w, h, r, g, b);
        const std::string path = ScreenshotTab::folder() + name;
        EXPECT_TRUE(image.saveToFile(path.c_str()));
        return path;
    }
    ScreenshotTab* openTab()
    {
        return openInBook([](BookMenu* b) { return ScreenshotTab::create(b); });
    }
    Question* question() { return questionOn(stack); }
    CCMenuItem* itemOf(ScreenshotTab* tab, const std::string& path)
    {
        for (auto const& entry : tab->getItems()) {
            if (entry.second == path) return entry.first;
        }
        return nullptr;
    }
};

}  // namespace

TEST_F(ScreenshotTabTest, JpgFilesNewestNameFirstTwoAPage)
{
    const std::string folder = ScreenshotTab::folder();
    struct Case {
        std::vector<std::string> files;
        std::vector<std::string> listed;
        int pages;
    };
    const Case cases[] = {
        {{}, {}, 2},
        {{"20240101_1.jpg"}, {"20240101_1.jpg"}, 2},
        {{"a.jpg", "c.jpg", "e.jpg", "b.jpg", "d.jpg"}, {"e.jpg", "d.jpg", "c.jpg", "b.jpg", "a.jpg"}, 4},
        {{"a.jpg", "B.JPG", "c.jpeg", "d.png"}, {"a.jpg"}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.files.size());
        std::filesystem::remove_all(folder);
        for (const std::string& f : c.files) {
            shot(f, 10, 10, 10, 8, 8);
        }
        ScreenshotTab* tab = openTab();
        std::vector<std::string> listed;
        for (const std::string& path : tab->getScreenshotFiles()) {
            listed.push_back(path.substr(folder.size()));
        }
        EXPECT_EQ(listed, c.listed);
        EXPECT_EQ(tab->getPageCount(), c.pages);
        if (listed.size() == 5) {
            // The two greatest names on page 0, the smallest alone on page 2.
            EXPECT_EQ(tab->getPageOf(folder + "e.jpg"), tab->getPages()[0]);
            EXPECT_EQ(tab->getPageOf(folder + "d.jpg"), tab->getPages()[0]);
            EXPECT_EQ(tab->getPageOf(folder + "a.jpg"), tab->getPages()[2]);
        }
        if (listed.empty()) {
            // The no-pictures text on page 0.
            bool text = false;
            for (CCObject* child : tab->getPages()[0]->getChildren()->data()) {
                if (auto* label = dynamic_cast<CCLabelTTF*>(child)) {
                    text = text || std::string(label->getString()) == zkutil::localize("T_MENU_GALLERY_NOPICS");
                }
            }
            EXPECT_TRUE(text);
        }
        stack->popAllUiStates();
        frame(1.0);
    }
}

TEST_F(ScreenshotTabTest, PicturesReplaceTheHourglassesAndOpenInThreeSteps)
{
    const std::string red = shot("20240102.jpg", 220, 30, 30);
    shot("20240101.jpg", 30, 30, 220);
    ScreenshotTab* tab = openTab();
    ASSERT_EQ(tab->getItems().size(), 2u);
    settleLoaders(10);
    CCMenuItem* item = itemOf(tab, red);
    ASSERT_NE(item, nullptr);
    EXPECT_TRUE(item->getIsEnabled());
    EXPECT_FLOAT_EQ(item->getContentSize().width, 96);
    keepCapture("pages");
    const CCPoint centre = item->convertToWorldSpace(CCPoint(48, 32));
    EXPECT_GT(at(centre.x, centre.y).r, 150);

    // A tap opens the picture over the book; its pixels show at the bottom left.
    tap(item);
    frame(1.0 / 60);
    ASSERT_NE(tab->getPictureMenu(), nullptr);
    EXPECT_EQ(tab->getCurrentScreenshot(), red);
    EXPECT_EQ(tab->getPictureButtons(), nullptr);
    frame(1.0 / 60);
    const testsupport::Rgba px = at(20, 20);
    EXPECT_GT(px.r, 150);
    EXPECT_LT(px.b, 90);
    // A second tap shows the buttons; back closes the picture, then the book.
    touches.began(1, 20, winSize().height - 40);
    touches.ended(1);
    frame(1.0 / 60);
    ASSERT_NE(tab->getPictureButtons(), nullptr);
    keepCapture("picture");
    EXPECT_TRUE(tab->handleBackKey());
    EXPECT_EQ(tab->getPictureMenu(), nullptr);
    EXPECT_EQ(tab->getPictureButtons(), nullptr);
    EXPECT_FALSE(tab->handleBackKey());
    // The back key closes the picture without its buttons as well.
    tab->onPictureTouched(itemOf(tab, red));
    EXPECT_TRUE(tab->handleBackKey());
    EXPECT_EQ(tab->getPictureMenu(), nullptr);
    EXPECT_EQ(tab->getPictureButtons(), nullptr);
    book->keyBackClicked();
    advance(1.0);
    EXPECT_TRUE(stack->getUiStates().empty());
}

TEST_F(ScreenshotTabTest, PicturesComeInOneLoadAtATimeWhenTheLoadedOnesArePlaced)
{
    shot("20240103.jpg", 220, 30, 30);
    shot("20240102.jpg", 30, 220, 30);
    ScreenshotTab* tab = openTab();
    ASSERT_EQ(tab->getItems().size(), 2u);
    auto placed = [tab] {
        int n = 0;
        for (auto const& entry : tab->getItems()) n += entry.first->getIsEnabled() ? 1 : 0;
        return n;
    };
    // No frame runs here: only the named steps load and place.
    for (int round = 0; round < 2 && placed() < 2; ++round) {
        ImageInbox::waitForLoaders();
        tab->processLoadedImages();
    }
    ImageInbox::waitForLoaders();
    tab->processLoadedImages();
    EXPECT_EQ(placed(), 2);
    // Nothing waits: no load starts.
    tab->loadNextImage();
    EXPECT_EQ(ImageInbox::runningLoaders(), 0);
}

TEST_F(ScreenshotTabTest, TheAlbumGetsThePictureAndAQuestionSaysSo)
{
    auto owned = std::make_unique<KeepingAlbum>();
    KeepingAlbum* album = owned.get();
    platform::installService<platform::IPhotoAlbum>(std::move(owned));
    const std::string path = shot("20240102.jpg", 220, 30, 30);
    ScreenshotTab* tab = openTab();
    settleLoaders(10);
    tab->onPictureTouched(itemOf(tab, path));
    tab->onPictureTouched(nullptr);
    tab->onSaveToAlbum(nullptr);
    ASSERT_EQ(album->saved.size(), 1u);
    EXPECT_EQ(album->saved[0], std::filesystem::file_size(path));
    ASSERT_NE(question(), nullptr);
    EXPECT_EQ(question()->getText(), "T_GAME_SCREENSHOT_TO_GALLERY");
    EXPECT_FALSE(question()->getCancelButton()->getIsVisible());
}

// The back key acts on what is on top: a question over the picture (the album's notice, the
// deletion's question) goes alone, whichever of the two hears the key first; the next key
// closes the picture, the one after it the book.
TEST_F(ScreenshotTabTest, TheBackKeyOverAQuestionOnThePictureTakesTheQuestionAlone)
{
    platform::installService<platform::IPhotoAlbum>(std::make_unique<KeepingAlbum>());
    const std::string path = shot("20240102.jpg", 220, 30, 30);
    for (bool questionFirst : {true, false}) {
        for (bool album : {true, false}) {
            SCOPED_TRACE(std::string(album ? "album" : "delete") +
                         (questionFirst ? ", question first" : ", book first"));
            ScreenshotTab* tab = openTab();
            settleLoaders(10);
            tab->onPictureTouched(itemOf(tab, path));
            tab->onPictureTouched(nullptr);
            if (album) {
                tab->onSaveToAlbum(nullptr);
            } else {
                tab->onDelete(nullptr);
            }
            ASSERT_NE(question(), nullptr);
            if (questionFirst) {
                question()->keyBackClicked();
                book->keyBackClicked();
            } else {
                book->keyBackClicked();
                question()->keyBackClicked();
            }
            frame(0.5);
            EXPECT_EQ(question(), nullptr);
            EXPECT_NE(tab->getPictureMenu(), nullptr) << "the picture stays";
            EXPECT_TRUE(std::filesystem::exists(path));
            frame(0.5);
            book->keyBackClicked();
            EXPECT_EQ(tab->getPictureMenu(), nullptr);
            EXPECT_EQ(tab->getPictureButtons(), nullptr);
            EXPECT_FALSE(stack->getUiStates().empty()) << "the book stays";
            frame(0.5);
            book->keyBackClicked();
            advance(1.0);
            EXPECT_TRUE(stack->getUiStates().empty());
        }
    }
}

TEST_F(ScreenshotTabTest, DeletingTheOnlyPictureOfTheLastSpreadShowsThePreviousSpread)
{
    for (const char* name : {"e.jpg", "d.jpg", "c.jpg", "b.jpg", "a.jpg"}) {
        shot(name, 200, 200, 40, 16, 16);
    }
    ScreenshotTab* tab = openTab();
    ASSERT_EQ(tab->getPageCount(), 4);
    tab->turnPageForward();
    EXPECT_EQ(tab->getCurrentSite(), 2);
    settleLoaders(10);
    const std::string last = ScreenshotTab::folder() + "a.jpg";
    ASSERT_NE(itemOf(tab, last), nullptr);
    tab->onPictureTouched(itemOf(tab, last));
    tab->onPictureTouched(nullptr);
    tab->onDelete(nullptr);
    ASSERT_NE(question(), nullptr);
    question()->onOkPressed(nullptr);
    frame(0.5);
    EXPECT_FALSE(std::filesystem::exists(last));
    EXPECT_EQ(tab->getPictureMenu(), nullptr);
    EXPECT_EQ(tab->getPageCount(), 2);
    EXPECT_EQ(tab->getCurrentSite(), 0);
    // The rebuilt pages are the ones shown, with their pictures loading.
    EXPECT_EQ(tab->getItems().size(), 4u);
    size_t shown = 0;
    for (CCObject* child : tab->getChildren()->data()) {
        for (CCLayer* page : tab->getPages()) {
            shown += child == page ? 1 : 0;
        }
    }
    EXPECT_EQ(shown, 2u);
    settleLoaders(10);
    EXPECT_TRUE(itemOf(tab, ScreenshotTab::folder() + "e.jpg")->getIsEnabled());
}

TEST_F(ScreenshotTabTest, TurningThePageOrClosingTheBookDropsLatePictures)
{
    for (const char* name : {"f.jpg", "e.jpg", "d.jpg", "c.jpg", "b.jpg", "a.jpg"}) {
        shot(name, 40, 200, 40, 16, 16);
    }
    ScreenshotTab* tab = openTab();
    // Pages 0 and 1 start loading; turning on before they arrive leaves the new pages alone.
    tab->turnPageForward();
    settleLoaders(10);
    for (auto const& entry : tab->getItems()) {
        const std::string name = entry.second.substr(entry.second.find_last_of('/') + 1);
        EXPECT_TRUE(name == "b.jpg" || name == "a.jpg") << name;
    }
    stack->popAllUiStates();
    frame(0);
    // A loader held until the tab is gone finds its inbox closed.
    booktabtest::LoaderGate gate;
    openTab();
    gate.waitForALoader();
    stack->popAllUiStates();
    scene->removeAllChildrenWithCleanup(true);
    advance(1.0);
    gate.open();
    ImageInbox::waitForLoaders();
    frame(1.0 / 60);
}
