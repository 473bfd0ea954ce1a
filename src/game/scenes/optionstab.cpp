/*
 * Shows three volume sliders and applies their movements at once. Sliders count from 0 to 100,
 * while the sound engine and the user profile take 0 to 1, so values are multiplied by 100 on the
 * way in and divided on the way out. A moved slider reports its tag to onSliderChanged, which
 * picks the handler that updates the profile and, for music and effects, the engine channel. The
 * profile is saved when the tab leaves the scene, and a changed chatter volume is then reported
 * through the hook.
 */
#include "game/scenes/optionstab.h"

#include <algorithm>

#include "CCLabelTTF.h"
#include "CCLayer.h"
#include "CCSprite.h"
#include "game/audio/gamesounds.h"
#include "game/scenes/bookmenu.h"
#include "game/userprofile.h"
#include "util/sliderbar.h"
#include "zkaudio/audio_player.h"
#include "zkaudio/sound_engine.h"
#include "zklang/fonts.h"
#include "zklang/zklang.h"

using namespace cocos2d;

namespace game {
namespace scenes {

namespace {

const ccColor3B kPageText = {82, 42, 0};
const char* const kClickSound = "sfx_playeractions_button_click";
const char* const kChatterSample = "sfx_townies_chatter_male_deco_object_2";

// Without a sound engine the volume counts as 0, so the music and effects sliders start at the
// left.
float channelVolume(zkutil::AudioType type)
{
    zkutil::SoundEngine* engine = zkutil::SoundEngine::existingInstance();
    return engine ? engine->getVolume(type) : 0.0f;
}

}  // namespace

// One set of hooks, made at the first call and shared by all options tabs.
OptionsTab::Hooks& OptionsTab::hooks()
{
    static Hooks hooks;
    return hooks;
}

void OptionsTab::resetHooks()
{
    hooks() = Hooks();
}

OptionsTab::OptionsTab() : musicSlider(nullptr), effectsSlider(nullptr), chatterSlider(nullptr), chatterAtStart(0)
{
}

// Balances the retain in setup. Sliders that were never made are still null and are skipped.
OptionsTab::~OptionsTab()
{
    CC_SAFE_RELEASE(musicSlider);
    CC_SAFE_RELEASE(effectsSlider);
    CC_SAFE_RELEASE(chatterSlider);
}

OptionsTab* OptionsTab::create(BookMenu* book, MusicPlayerSource source)
{
    auto* tab = new OptionsTab();
    if (!tab->setup(book, std::move(source))) {
        delete tab;
        return nullptr;
    }
    tab->autorelease();
    return tab;
}

bool OptionsTab::setup(BookMenu* book, MusicPlayerSource source)
{
    if (!CCLayer::init()) {
        return false;
    }
    musicPlayer = std::move(source);
    setBookMenu(book);
    setIconFrame("book_icon_options.png");
    setTitle("T_MENU_OPTIONS");
    setButtonId("BTN_BOOK_TAB_OPTIONS");
    const CCSize size = leftPageRect().size;
    setContentSize(size);
    if (book) {
        book->showInfoButton(true);
        book->showAchievementsButton(true);
    }

    CCLayer* page = CCLayer::node();
    page->setContentSize(size);
    UserProfile* profile = UserProfile::getInstance();
    // A row carries the address of the member its slider is stored in, so one loop can fill all
    // three. The y is a fraction of the page height, measured down from the upper border: on a
    // page 600 high the rows sit at -120, -300 and -480.
    struct Row {
        util::SliderBar** slider;
        int tag;
        float y;
        float value;
        const char* caption;
    };
    // Music and effects start from the engine's channels; chatter has no channel of its own here
    // and comes from the profile.
    const Row rows[] = {
        {&musicSlider, Slider_Music, -0.2f, 100 * channelVolume(zkutil::AudioType_Music), "T_GAME_TAB_MUSIC"},
        {&effectsSlider, Slider_Effects, -0.5f, 100 * channelVolume(zkutil::AudioType_Sfx), "T_GAME_TAB_SOUND"},
        {&chatterSlider, Slider_Chatter, -0.8f, 100 * profile->getVolumeChatter(), "T_GAME_TAB_CHATTERSOUND"},
    };
    for (Row const& row : rows) {
        util::SliderBar* slider = util::SliderBar::create(this, slider_selector(OptionsTab::onSliderChanged), row.tag,
                                                          false, "sound_button.png");
        // A slider that cannot be made leaves its member null and its row out, while the other
        // rows are still built.
        if (!slider) {
            continue;
        }
        const float width = slider->getContentSize().width;
        slider->setScale(width > 0 ? std::min(1.0f, size.width / width) : 1.0f);
        slider->setPosition(CCPoint(0.5f * size.width, row.y * size.height));
        slider->setValue(row.value);
        // The tab keeps its own reference besides the page's, so the handlers can use the pointer
        // for as long as the tab lives.
        slider->retain();
        *row.slider = slider;
        CCLabelTTF* caption = CCLabelTTF::labelWithString(zkutil::localize(row.caption).c_str(), getFontName(1),
                                                          static_cast<float>(getFontSize(0)));
        caption->setColor(kPageText);
        // The caption is placed in the slider's own coordinates and so is scaled with it.
        caption->setPosition(CCPoint(0, 0.85f * slider->getContentSize().height));
        slider->addChild(caption, 1);
        page->addChild(slider, 2);
    }
    addPage(page);
    addPage(createIllustrationSite(rightPageRect().size));
    showSite(0);
    // The starting point for the comparison in onExit.
    chatterAtStart = profile->getVolumeChatter();
    return true;
}

void OptionsTab::onSliderChanged(int tag)
{
    switch (tag) {
    case Slider_Music: onMusicChanged(); break;
    case Slider_Effects: onEffectsChanged(); break;
    default: onChatterChanged(); break;
    }
}

// The volume is stored even when it is too low to play: slider 9 stores 0.09, disables the channel
// and stops the player, while slider 40 enables the channel and plays at 0.4.
void OptionsTab::onMusicChanged()
{
    const float v = musicSlider->getValue() / 100;
    zkutil::SoundEngine* engine = zkutil::SoundEngine::existingInstance();
    if (engine) {
        engine->setVolume(zkutil::AudioType_Music, v);
    }
    UserProfile::getInstance()->setVolumeMusic(v);
    // The scene may have replaced its player since the tab opened: ask for the current one.
    zkutil::AudioPlayer* player = musicPlayer ? musicPlayer() : nullptr;
    if (v < 0.1f) {
        if (engine) {
            engine->setEnabled(zkutil::AudioType_Music, false);
        }
        if (player) {
            player->stop();
        }
    } else {
        // The channel is enabled before the player starts. A player that is already playing is
        // left alone, so dragging the slider does not restart the song.
        if (engine) {
            engine->setEnabled(zkutil::AudioType_Music, true);
        }
        if (player && player->getState() != zkutil::AudioPlayer::State_Playing) {
            player->play();
        }
    }
}

// Uses the same 0.1 limit as the music. Below it the channel is disabled and no sample is played;
// above it the click lets the player hear the new volume.
void OptionsTab::onEffectsChanged()
{
    const float v = effectsSlider->getValue() / 100;
    zkutil::SoundEngine* engine = zkutil::SoundEngine::existingInstance();
    if (engine) {
        engine->setVolume(zkutil::AudioType_Sfx, v);
    }
    UserProfile::getInstance()->setVolumeSfx(v);
    if (v < 0.1f) {
        if (engine) {
            engine->setEnabled(zkutil::AudioType_Sfx, false);
        }
        return;
    }
    if (engine) {
        engine->setEnabled(zkutil::AudioType_Sfx, true);
    }
    audio::gameSounds.playUiSound(kClickSound, v);
}

// Chatter is a share of the effects volume: with effects at 0.5 and chatter at 0.4 the sample
// plays at 0.2. The effects part is read from the profile, where onEffectsChanged stores it.
void OptionsTab::onChatterChanged()
{
    UserProfile* profile = UserProfile::getInstance();
    const float v = chatterSlider->getValue() / 100;
    profile->setVolumeChatter(v);
    audio::gameSounds.playUiSound(kChatterSample, profile->getVolumeSfx() * v);
}

// Saves at each exit, changed or not. If chatter was 0.5 at the start and is 0.8 now, the hook
// gets 0.5 and 0.8, and 0.8 becomes the new starting point even when no hook is set. Both values
// come from the same getter, so an untouched volume compares equal.
void OptionsTab::onExit()
{
    UserProfile* profile = UserProfile::getInstance();
    profile->save();
    LegacyTab::onExit();
    const float chatter = profile->getVolumeChatter();
    if (chatter != chatterAtStart) {
        if (hooks().chatterVolumeChanged) {
            hooks().chatterVolumeChanged(chatterAtStart, chatter);
        }
        // Reported once per change: the tab leaves the scene at every switch of tabs too.
        chatterAtStart = chatter;
    }
}

}  // namespace scenes
}  // namespace game
