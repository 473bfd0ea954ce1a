/*
 * Keeps an atomic count that each construction here raises and each destruction lowers, readable
 * through outstanding().
 */
#include "CCPendingWork.h"

#include <atomic>

namespace cocos2d {

namespace {
std::atomic<int> g_outstanding{0};
}  // namespace

CCPendingWork::CCPendingWork()
{
    ++g_outstanding;
}

CCPendingWork::~CCPendingWork()
{
    --g_outstanding;
}

int CCPendingWork::outstanding()
{
    return g_outstanding.load();
}

}  // namespace cocos2d
