/*
 * Holds the current renderer as a plain pointer, null until setCurrent stores one, without
 * retaining it.
 */
#include "CCRenderer.h"

namespace cocos2d {

namespace {
CCRenderer* g_renderer = nullptr;
}

CCRenderer* CCRenderer::current()
{
    return g_renderer;
}

void CCRenderer::setCurrent(CCRenderer* renderer)
{
    g_renderer = renderer;
}

}  // namespace cocos2d
