/*
 * Keeps one process-wide set of hooks, created on first use.
 */
#include "shell_hooks.h"

ShellHooks& shellHooks()
{
    static ShellHooks hooks;
    return hooks;
}

void resetShellHooks()
{
    shellHooks() = ShellHooks();
}
