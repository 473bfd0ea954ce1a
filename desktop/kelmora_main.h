#pragma once

class AppDelegate;

// The game binary: reads the command line (see kelmoraUsage), sets up the platform
// services, launches through AppController and runs the frames on the window or
// headless host. Returns the process exit code: 0 success, 1 a failed run, 2 no
// display, 64 a bad command line.
int kelmoraMain(int argc, char** argv, AppDelegate& application);
