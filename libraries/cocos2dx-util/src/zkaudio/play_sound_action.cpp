/*
 * Stores a pool, file and volume, and asks the engine for a new player each time the action
 * starts. When the engine returns null, the action still runs but makes no sound.
 */
#include "zkaudio/play_sound_action.h"

#include "zkaudio/audio_player.h"
#include "zkaudio/sound_engine.h"

namespace zkutil {

PlaySoundAction* PlaySoundAction::actionWithSound(const std::string& poolName, const std::string& fileName,
                                                  float volume)
{
    PlaySoundAction* action = new PlaySoundAction();
    action->initWithSound(poolName, fileName, volume);
    action->autorelease();
    return action;
}

bool PlaySoundAction::initWithSound(const std::string& poolName, const std::string& fileName, float volume)
{
    m_poolName = poolName;
    m_fileName = fileName;
    m_volume = volume;
    return true;
}

void PlaySoundAction::startWithTarget(cocos2d::CCNode* target)
{
    cocos2d::CCActionInstant::startWithTarget(target);
    if (AudioPlayer* player = SoundEngine::sharedInstance()->createAudioPlayer(m_poolName, m_fileName)) {
        player->setVolume(m_volume);
        player->play();
    }
}

cocos2d::CCObject* PlaySoundAction::copyWithZone(cocos2d::CCZone* zone)
{
    // A subclass passes its already allocated copy in the zone; otherwise one is created here.
    // Wrapping the copy in a new zone makes the base class fill in that same object instead of
    // allocating another.
    PlaySoundAction* copy =
        zone && zone->m_pCopyObject ? static_cast<PlaySoundAction*>(zone->m_pCopyObject) : new PlaySoundAction();
    copy->initWithSound(m_poolName, m_fileName, m_volume);
    cocos2d::CCZone z(copy);
    cocos2d::CCActionInstant::copyWithZone(&z);
    return copy;
}

}  // namespace zkutil
