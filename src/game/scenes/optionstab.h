#pragma once
// The options tab of the book: three sliders for the music, the sound effects and the
// townsfolk chatter that act on the audio engine and the user profile at once, and the book
// illustration on the right page. The music player is asked of the calling scene at each use
// (the map scene replaces its player when a track ends). The profile is saved when the tab
// leaves the scene, and a changed chatter volume is reported then, once per change.
#include <functional>

#include "game/scenes/tab.h"

namespace zkutil {
class AudioPlayer;
}
namespace util {
class SliderBar;
}

namespace game {
namespace scenes {

class OptionsTab : public LegacyTab {
public:
    enum { Slider_Music = 1, Slider_Effects, Slider_Chatter };
    // The music playing in the calling scene now, or null.
    typedef std::function<zkutil::AudioPlayer*()> MusicPlayerSource;

    // What the application adds to the tab; unset parts are skipped.
    struct Hooks {
        // The player changed the chatter volume (reported when the tab is left).
        std::function<void(float oldVolume, float newVolume)> chatterVolumeChanged;
    };
    static Hooks& hooks();
    static void resetHooks();

    // Autoreleased; shows the book's info and achievements bookmarks.
    static OptionsTab* create(BookMenu* book, MusicPlayerSource musicPlayer);
    ~OptionsTab() override;

    void onExit() override;

    // Slider handlers.
    void onSliderChanged(int tag);
    void onMusicChanged();
    void onEffectsChanged();
    void onChatterChanged();

    util::SliderBar* getMusicSlider() const { return musicSlider; }
    util::SliderBar* getEffectsSlider() const { return effectsSlider; }
    util::SliderBar* getChatterSlider() const { return chatterSlider; }

private:
    OptionsTab();
    bool setup(BookMenu* book, MusicPlayerSource musicPlayer);

    util::SliderBar* musicSlider;
    util::SliderBar* effectsSlider;
    util::SliderBar* chatterSlider;
    float chatterAtStart;
    MusicPlayerSource musicPlayer;
};

}  // namespace scenes
}  // namespace game
