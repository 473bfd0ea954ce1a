// The cross promotion's screens drawn by the kit through the headless host on a phone: the
// interstitial panel with its promoter's image, the more-games banner list and the icon grid,
// each from the generated bundle's art and a cache filled before the first frame.
#include "http/http.h"
#include "kit_host.h"
#include "nubo4/nubo4_banner_list.h"
#include "nubo4/nubo4_image_cache.h"
#include "nubo4/nubo4_interstitial_promotion.h"
#include "nubo4/nubo4_log_center.h"
#include "nubo4/nubo4_more_games_grid.h"
#include "nubo4/nubo4_sdk.h"
#include "nubo4/nubo4_sdk_features.h"
#include "nubo4/nubo4_sdk_utils.h"
#include "vk/image.h"

using vkdraw::keepCapture;
using vkdraw::KitApp;
using vkdraw::KitHost;
using vkdraw::Probe;

namespace {

// A w x h image of four vertical bands: red, green, blue, yellow.
vk::Image* bands(int w, int h)
{
    std::vector<unsigned char> px(static_cast<size_t>(w * h * 4));
    const unsigned char colours[4][3] = {{220, 40, 40}, {40, 180, 60}, {40, 80, 220}, {240, 210, 40}};
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            // Integer division gives the band: with w = 64, x = 15 gives 0, x = 16 gives 1 and x =
            // 63 gives 3. As x stays below w, the index never passes 3.
            const unsigned char* c = colours[x * 4 / w];
            unsigned char* p = &px[static_cast<size_t>((y * w + x) * 4)];
            p[0] = c[0];
            p[1] = c[1];
            p[2] = c[2];
            p[3] = 255;
        }
    }
    return vk::Image::withPixels(px, w, h);
}

// Makes count records that differ only by their index. The image address matters most: the tests
// cache their pictures under it, so a change to its form must be made in the interstitial test
// too, where it is written out.
Json::Value promoters(int count)
{
    Json::Value list(Json::arrayValue);
    for (int i = 0; i < count; ++i) {
        Json::Value record;
        record["promoter"] = 100 + i;
        record["title"] = "Game " + std::to_string(i);
        record["img"] = "https://img.nubo4.invalid/" + std::to_string(i) + ".png";
        record["url"] = "https://store.nubo4.invalid/app/id" + std::to_string(500 + i);
        record["provider"] = "nubo4";
        record["link"] = std::to_string(500 + i);
        list.append(record);
    }
    return list;
}

// Each channel may be off by 3, which leaves room for rounding when the scene is dimmed.
bool isGrey(const unsigned char* p, int level)
{
    return std::abs(p[0] - level) <= 3 && std::abs(p[1] - level) <= 3 && std::abs(p[2] - level) <= 3;
}

class PromotionCapture : public KitHost {
protected:
    void SetUp() override
    {
        KitHost::SetUp();
        // The raw pointers stay with the fixture so that tests can script the services. The
        // services themselves belong to the platform once installed.
        online = new platform::DesktopOnlineParameters();
        platform::installService<platform::IOnlineParameters>(std::unique_ptr<platform::IOnlineParameters>(online));
        exchange = new platform::DesktopExchangeSdk();
        platform::installService<platform::IExchangeSdk>(std::unique_ptr<platform::IExchangeSdk>(exchange));
        platform::installService<platform::IUserDefaults>(
            std::make_unique<platform::DesktopUserDefaults>(dir.file("user_defaults.json")));
    }
    void TearDown() override
    {
        // The screens go first, and the theme and the SDK objects are purged only after them. The
        // banner list is dismissed before its instance is destroyed, and instanceIfAny avoids
        // creating one just for that.
        nubo4::Nubo4MoreGamesViewController::destroyInstance();
        if (auto* list = nubo4::Nubo4MoreGamesBannerListView::instanceIfAny()) list->dismissPromotion();
        nubo4::Nubo4MoreGamesBannerListView::destroyInstance();
        nubo4::Nubo4BasicPromotion::destroyInstance();
        nubo4::Nubo4MoreGames::destroyInstance();
        // The hooks are global, so they are set back to empty ones. Otherwise the banner list
        // would stay installed for later tests.
        nubo4::bannerListHooks() = nubo4::BannerListHooks();
        nubo4::Nubo4ExchangeManager::defaultManager().resetAll();
        // Waits for the image cache's pending writes, so that none is still running while the rest
        // is taken down.
        nubo4::Nubo4ImageCacheHelper::waitForWrites();
        nubo4::Nubo4GameTheme::purge();
        nubo4::Nubo4SDK::purge();
        nubo4::Nubo4SDKFeatureNotifier::purge();
        nubo4::Nubo4LogCenter::purge();
        nubo4::Nubo4SDKUtils::purge();
        KitHost::TearDown();
    }

    platform::DesktopOnlineParameters* online = nullptr;
    platform::DesktopExchangeSdk* exchange = nullptr;
};

// The exchange offers a single promoter, whose picture is already cached. The promotion is
// presented as soon as it reports itself loaded, and frame 50 is checked for the picture's
// colours.
TEST_F(PromotionCapture, TheInterstitialShowsItsPromotersImageInThePanel)
{
    exchange->setPages({promoters(1)});
    online->set(nubo4::Nubo4InterstitialPromotion4Exchange::kSlotIdParameter, "slot-15");
    nubo4::Nubo4InterstitialPromotion* promotion = nullptr;
    KitApp app;
    app.build = [&](vk::Window*) {
        // The address has to equal the "img" of promoters(1), or the cached picture would not be
        // found for that record.
        nubo4::Nubo4ImageCacheHelper::cacheImage("https://img.nubo4.invalid/0.png", bands(64, 40), false);
        promotion = nubo4::Nubo4InterstitialPromotion::create();
        // Keeps the promotion alive across the frames, as the callback asks it for its state. The
        // release at the end of the test is the other half.
        promotion->retain();
        promotion->load();
    };
    const std::string shot = dir.file("interstitial.png");
    bool presented = false;
    ASSERT_EQ(cocos2d::kCCHostExitOk, run(app, "phone", "@50\ncapture " + shot + "\n", 51, [&](int) {
                  platform::pumpCallbacks();
                  // Loading finishes at some frame that is not fixed in advance, so each frame
                  // asks. The flag makes sure that present is called only once.
                  if (!presented && promotion->isLoaded()) {
                      presented = true;
                      promotion->present();
                  }
              }));
    // Tells a promotion that never loaded from one that was drawn wrongly.
    ASSERT_TRUE(presented);
    keepCapture(shot);
    Probe capture;
    ASSERT_TRUE(capture.load(shot));
    ASSERT_EQ(480, capture.w);
    // The landscape panel (400 x 270 at 40, 25) holds the image inset by 10: its four bands.
    const int y = 160;
    // The image runs from x = 50 to 430, so each band is 95 wide: 50 to 145, 145 to 240, 240 to
    // 335 and 335 to 430. The four points lie well inside them, and y = 160 is the panel's middle.
    const int xs[4] = {100, 190, 290, 380};
    const int dominant[4] = {0, 1, 2, 0};
    for (int i = 0; i < 4; ++i) {
        const unsigned char* p = capture.at(xs[i], y);
        const int d = dominant[i];
        for (int c = 0; c < 3; ++c) {
            // Yellow is (240, 210, 40): its red leads its green by only 30, less than the 60 asked
            // for, so that pair is skipped. Its blue is still compared.
            if (c != d && !(i == 3 && c == 1)) {
                EXPECT_GT(p[d], p[c] + 60) << "band " << i << " channel " << c;
            }
        }
    }
    // Around the panel the scene shows, dimmed to 60 %.
    EXPECT_TRUE(isGrey(capture.at(10, 160), 120)) << int(capture.at(10, 160)[0]);
    // The scene's grey of 200 at 60 % is 120. This point lies right of the panel's edge at 440 and
    // above its top at 25.
    EXPECT_TRUE(isGrey(capture.at(470, 10), 120));
    promotion->release();
}

// Both screens are taken in one run: the list at frame 60, the change to the grid at 61, and the
// grid at 62.
TEST_F(PromotionCapture, TheBannerListAndTheIconGrid)
{
    const Json::Value games = promoters(10);
    KitApp app;
    app.build = [&](vk::Window* window) {
        Json::Value cache(Json::objectValue);
        cache["games"] = games;
        nubo4::Nubo4GameUtils::saveMoreGamesData(cache);
        // Every game gets a picture under its own address, so neither screen depends on a
        // download.
        for (int i = 0; i < 10; ++i) {
            nubo4::Nubo4ImageCacheHelper::cacheImage(games[i]["img"].asString(), bands(376, 76), false);
        }
        // Has to come before present, so that the promotion appears as the banner list.
        nubo4::installBannerList();
        nubo4::Nubo4BasicPromotion::defaultPromotion()->present();
        (void)window;
    };
    const std::string list = dir.file("banner-list.png");
    const std::string grid = dir.file("icon-grid.png");
    bool gridShown = false;
    ASSERT_EQ(cocos2d::kCCHostExitOk,
              run(app, "phone", "@60\ncapture " + list + "\n@62\ncapture " + grid + "\n", 64, [&](int frame) {
                  platform::pumpCallbacks();
                  // The cache reads come back through the default queue.
                  http::mainQueue().drain();
                  // Frame 61 lies between the two captures: the list is already in its picture,
                  // and the grid is shown before its own is taken.
                  if (frame == 61 && !gridShown) {
                      gridShown = true;
                      if (auto* l = nubo4::Nubo4MoreGamesBannerListView::instanceIfAny()) l->dismissPromotion();
                      nubo4::Nubo4MoreGamesViewController* g = nubo4::Nubo4MoreGamesViewController::defaultInstance();
                      // The grid is given the key window as its parent before it is shown.
                      g->setParentView(vk::Window::key());
                      g->show();
                  }
              }));
    keepCapture(list);
    keepCapture(grid);
    Probe shotList;
    ASSERT_TRUE(shotList.load(list));
    // The first row's banner shows its bands: red at its left, blue right of its middle.
    int red = 0, blue = 0;
    for (int x = 50; x < 430; x += 4) {
        const unsigned char* p = shotList.at(x, 100);
        // The limits follow the colours of bands: red is (220, 40, 40) and blue (40, 80, 220),
        // hence the higher limit for green in the blue test. Yellow is not counted as red, as its
        // green is 210.
        if (p[0] > 180 && p[1] < 90 && p[2] < 90) ++red;
        if (p[2] > 180 && p[0] < 90 && p[1] < 120) ++blue;
    }
    // At its own width of 376 the banner has bands 94 wide, about 23 samples each at steps of 4.
    // More than 10 therefore allows for scaling and edges.
    EXPECT_GT(red, 10);
    EXPECT_GT(blue, 10);
    Probe shotGrid;
    ASSERT_TRUE(shotGrid.load(grid));
    ASSERT_NE(nullptr, nubo4::Nubo4MoreGamesViewController::instanceIfAny());
    // One icon for each of the ten cached games.
    EXPECT_EQ(10u, nubo4::Nubo4MoreGamesViewController::instanceIfAny()->iconViews().size());
    EXPECT_TRUE(isGrey(shotGrid.at(10, 160), 90)) << int(shotGrid.at(10, 160)[0]);
}

}  // namespace
