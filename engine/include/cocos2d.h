/*
 * Pulls in the basic types, object classes, containers and file access with one include, and
 * declares the version getter.
 */
#pragma once
// Umbrella header of the engine layer.

#include "CCPlatformMacros.h"
#include "CCCommon.h"
#include "CCGeometry.h"
#include "ccTypes.h"
#include "CCObject.h"
#include "CCAutoreleasePool.h"
#include "CCString.h"
#include "CCArray.h"
#include "CCMutableArray.h"
#include "CCMutableDictionary.h"
#include "CCSet.h"
#include "CCFileUtils.h"

namespace cocos2d {
const char* cocos2dVersion();
}
