/*
 * Lets other code plug in the function that runs the main loop, and records that a start was asked
 * for.
 */
#include "CCDirectorCaller.h"

namespace cocos2d {

namespace {
CCDirectorCaller::Starter g_starter;
bool g_started = false;
}  // namespace

void CCDirectorCaller::startMainLoop()
{
    g_started = true;
    if (g_starter) {
        // Runs a copy, so the starter may call setStarter() or reset() without destroying itself.
        Starter starter = g_starter;
        starter();
    }
}

bool CCDirectorCaller::hasStarted()
{
    return g_started;
}

void CCDirectorCaller::setStarter(Starter starter)
{
    g_starter = std::move(starter);
}

void CCDirectorCaller::reset()
{
    g_starter = nullptr;
    g_started = false;
}

}  // namespace cocos2d
