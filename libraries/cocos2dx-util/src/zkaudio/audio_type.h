#pragma once

namespace zkutil {

// The audio channel; also the index of the engine's per-channel arrays.
enum AudioType {
    AudioType_Music = 0,
    AudioType_Sfx = 1,  // the default wherever a type is not known
};

const int kAudioTypeCount = 2;

// A volume clamped to [0, 1]; a value that is not a finite number counts as 0.
float clampVolume(float value);
// A pan clamped to [-1, 1]; a value that is not a finite number counts as 0.
float clampPan(float value);

}  // namespace zkutil
