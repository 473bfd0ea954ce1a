#pragma once
#include <string>

#include "CCObject.h"
#include "zkaudio/audio_type.h"

namespace zkutil {

class AudioPlayer;
class SoundPool;

// Sound data loaded into memory for one file and one pool; subclasses add the data.
class SoundResource : public cocos2d::CCObject {
public:
    template <typename T>
    static T* createFromFile(const std::string& poolName, const std::string& fileName)
    {
        T* resource = new T();
        if (!resource->initWithFile(poolName, fileName)) {
            resource->release();
            return nullptr;
        }
        resource->autorelease();
        return resource;
    }

    // Stores the file name and succeeds.
    virtual bool initWithFile(const std::string& poolName, const std::string& fileName);
    const std::string& getFileName() const { return m_fileName; }

protected:
    std::string m_fileName;
};

// The factory of one channel: players, pools and sound data.
class SoundBackend : public cocos2d::CCObject {
public:
    // Allocates a T; an unavailable backend is destroyed and null returned; else autoreleased.
    template <typename T>
    static T* createSoundBackend()
    {
        T* backend = new T();
        if (!backend->isAvailable()) {
            backend->release();
            return nullptr;
        }
        backend->autorelease();
        return backend;
    }

    virtual bool isAvailable() = 0;
    virtual AudioPlayer* createAudioPlayer(const std::string& poolName, const std::string& fileName) = 0;
    virtual SoundPool* createSoundPool(const std::string& name, int maxPlayers, AudioType type, int sampleRate,
                                       int channels) = 0;
    virtual SoundResource* createSoundResource(const std::string& poolName, const std::string& fileName) = 0;
};

}  // namespace zkutil
