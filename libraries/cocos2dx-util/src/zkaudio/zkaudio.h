#pragma once
// The audio engine: channels, pools, players and sound data (see sound_engine.h).
#include "zkaudio/audio_player.h"
#include "zkaudio/audio_type.h"
#include "zkaudio/play_sound_action.h"
#include "zkaudio/sound_backend.h"
#include "zkaudio/sound_engine.h"
#include "zkaudio/sound_pool.h"
