#pragma once
// The main menu: a town picture with smoke, sparkles and flags, the title with a banner of the
// main buttons (Continue when a savegame exists, Start, Gallery when screenshots can be shown,
// Options), share and more-games buttons, birds now and then and the menu music. A main button
// only sets its flag; the next update opens that book as the only modal state. The back key
// quits unless a book is open.
#include <functional>

#include "CCGeometry.h"
#include "game/scenes/uistack.h"

namespace cocos2d {
class CCMenu;
class CCScene;
class CCTransitionFade;
}  // namespace cocos2d
namespace zkutil {
class AudioPlayer;
}

class MenuScene : public game::scenes::UiStack {
public:
    // The books of the main buttons.
    enum Book {
        Book_Scenarios = 0,
        Book_Savegames,
        Book_Gallery,
        Book_Options,
        Book_Count,
    };

    // What other parts of the game add to the menu; unset parts are left out.
    struct Hooks {
        // The book a main button opens; unset: the menu's own.
        std::function<game::scenes::UiState*(Book book, MenuScene* menu)> createBook;
        // Adds the butterflies flying inside the rectangle.
        std::function<void(MenuScene* menu, cocos2d::CCRect const& flightArea)> addButterflies;
        // Whether the offer wall's promotion button shows.
        std::function<bool()> promotionOn;
    };
    static Hooks& hooks();
    static void resetHooks();

    // Tags of the parts the player sees.
    enum {
        Tag_Background = 10,
        Tag_Title,
        Tag_ShareMenu,
        Tag_MoreGamesMenu,
        Tag_PromotionMenu,
        Tag_Bird,
    };
    // Tag of the main-button menu on the banner; of the banner on the title.
    static const int kMainMenuTag = 1;
    static const int kBannerTag = 2;

    MenuScene();
    ~MenuScene() override;

    // Autoreleased; null when init fails.
    static MenuScene* node();
    static cocos2d::CCScene* scene();
    // A 1.0 s fade into the menu loading scene, which then fades into the menu.
    static cocos2d::CCTransitionFade* createTransition();

    bool init() override;
    void onUiStackChanged() override;
    void update(cocos2d::ccTime dt) override;
    void onEnterTransitionDidFinish() override;
    void onExit() override;

    virtual void onStartButton(cocos2d::CCObject* sender);
    virtual void onContinueButton(cocos2d::CCObject* sender);
    virtual void onGalleryButton(cocos2d::CCObject* sender);
    virtual void onOptionsButton(cocos2d::CCObject* sender);
    virtual void onPromotionButton(cocos2d::CCObject* sender);
    virtual void openFacebookPage();
    virtual void openTwitterPage();
    virtual void openYoutubePage();
    // Ends the run: the profile is saved and the host (or, without one, the director) stops.
    virtual void quit();
    virtual void showLeaderboards();
    virtual void showAchievements();
    virtual void showMoreGames(cocos2d::CCObject* sender = nullptr);
    virtual void share(cocos2d::CCObject* sender = nullptr);
    // The back key (Escape) asks whether to quit; its yes quits, its no or the key again keeps
    // the menu.
    void keyBackClicked() override;
    void keyMenuClicked() override;

    // The main-button menu (its items top to bottom) and the player of the menu music.
    cocos2d::CCMenu* getMainMenu() const { return mainMenu; }
    zkutil::AudioPlayer* getMusicPlayer() const { return musicPlayer; }
    float getBirdTimer() const { return birdTimer; }
    // A book is open (a modal state on the stack).
    bool isBookOpen() const;

    void playMenuMusic();
    void stopMenuMusic();

private:
    void askToQuit();
    void onQuitAnswered(int);
    void onMusicFinished(zkutil::AudioPlayer* player);
    void openBook(Book book);
    // The book of a main button: the scenario book with its scenario and free-play tabs, the
    // savegames to load, the gallery or the options.
    game::scenes::UiState* createBook(Book book);
    void startBird();
    void addAmbientAnimations(cocos2d::CCNode* background, const char* prefix, int first, int last);

    bool openFlags[Book_Count];
    float birdTimer;
    cocos2d::CCMenu* mainMenu;
    cocos2d::CCMenu* shareMenu;
    cocos2d::CCMenu* promotionMenu;
    zkutil::AudioPlayer* musicPlayer;
};
