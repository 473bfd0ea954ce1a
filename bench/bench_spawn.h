#pragma once
// Runs a program as a child process with its standard output read line by line, and gives
// its wall time, the wall time until a line first contained a marker, its CPU time (all its
// threads) and its peak resident memory.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

extern char** environ;

namespace benchspawn {

struct Run {
    bool started = false;
    int status = -1;
    double wallSeconds = 0;
    double markerSeconds = -1;  // until the marker's line; -1 when it never came
    std::string markerLine;
    double cpuSeconds = 0;
    double peakRssMb = 0;
};

// Runs args[0] with args and env entries added to (or replacing those of) the environment;
// an entry "NAME" alone takes NAME out.
inline Run run(std::vector<std::string> const& args, std::vector<std::string> const& env, std::string const& marker)
{
    Run out;
    std::vector<std::string> envStrings;
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        bool replaced = false;
        for (std::string const& mine : env) {
            const std::string name = mine.substr(0, mine.find('='));
            replaced = replaced || entry.compare(0, name.size() + 1, name + "=") == 0;
        }
        if (!replaced) envStrings.push_back(entry);
    }
    for (std::string const& mine : env) {
        if (mine.find('=') != std::string::npos) envStrings.push_back(mine);
    }
    std::vector<char*> argv, envp;
    for (std::string const& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    for (std::string& e : envStrings) envp.push_back(&e[0]);
    envp.push_back(nullptr);

    int fds[2];
    if (pipe(fds) != 0) return out;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    posix_spawn_file_actions_addclose(&actions, fds[1]);
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    if (spawned != 0) {
        close(fds[0]);
        return out;
    }
    out.started = true;
    auto seconds = [&start] { return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(); };
    std::string line;
    char buffer[4096];
    ssize_t n = 0;
    while ((n = read(fds[0], buffer, sizeof buffer)) > 0) {
        for (ssize_t i = 0; i < n; ++i) {
            if (buffer[i] != '\n') {
                line += buffer[i];
                continue;
            }
            if (out.markerSeconds < 0 && !marker.empty() && line.find(marker) != std::string::npos) {
                out.markerSeconds = seconds();
                out.markerLine = line;
            }
            line.clear();
        }
    }
    close(fds[0]);
    rusage usage{};
    wait4(pid, &out.status, 0, &usage);
    out.wallSeconds = seconds();
    out.cpuSeconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                     static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
    out.peakRssMb = static_cast<double>(usage.ru_maxrss) / 1024.0;
    return out;
}

inline bool exitedCleanly(Run const& r)
{
    return r.started && WIFEXITED(r.status) && WEXITSTATUS(r.status) == 0;
}

}  // namespace benchspawn
