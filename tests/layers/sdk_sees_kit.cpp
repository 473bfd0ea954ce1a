// What the publisher SDK's core may include: the HTTP package, the view kit's model, the
// utility library, the platform services and the engine's core.
#include "CCObject.h"
#include "http/http.h"
#include "nubo4/nubo4_sdk.h"
#include "platform/platform.h"
#include "vk/application.h"
#include "zkutil/properties.h"
