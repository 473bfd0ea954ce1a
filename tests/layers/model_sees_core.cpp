// What the model may include: its own headers, the engine's core and the utility library.
#include "CCArray.h"
#include "CCCommon.h"
#include "CCFileUtils.h"
#include "CCObject.h"
#include "game/gameinstance.h"
#include "game/map/idrawable.h"
#include "zkutil/properties.h"

int layerProbe()
{
    cocos2d::CCLog("%d", 1);
    return 0;
}
