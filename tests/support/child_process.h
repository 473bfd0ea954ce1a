#pragma once
// A program started in the background with its output in files; SIGTERM and a wait when the
// object goes.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "test_support.h"

namespace testsupport {

class ChildProcess {
public:
    // Standard output to `out`, standard error to `err` or, when it is empty, to `out` too;
    // args[0] is looked up on PATH.
    ChildProcess(std::vector<std::string> args, const std::string& out, const std::string& err = "")
    {
        std::vector<char*> argv;
        for (std::string& arg : args) argv.push_back(&arg[0]);
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (err.empty()) {
            posix_spawn_file_actions_adddup2(&actions, 1, 2);
        } else {
            posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        }
        if (posix_spawnp(&m_pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) m_pid = -1;
        posix_spawn_file_actions_destroy(&actions);
    }
    ~ChildProcess() { stop(); }
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    pid_t pid() const { return m_pid; }

    bool running()
    {
        if (m_pid <= 0) return false;
        int status = 0;
        if (waitpid(m_pid, &status, WNOHANG) != m_pid) return true;
        m_pid = -1;
        m_status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        return false;
    }
    // SIGTERM, then the exit status (-1 when a signal ended it).
    int stop()
    {
        if (running()) kill(m_pid, SIGTERM);
        return wait();
    }
    int wait()
    {
        if (m_pid > 0) {
            int status = 0;
            waitpid(m_pid, &status, 0);
            m_pid = -1;
            m_status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        }
        return m_status;
    }

    // What follows `marker` on its line once the program has written the whole line to the file
    // `out`; "" when the program ended first or after `polls` looks 50 ms apart.
    std::string waitForLine(const std::string& out, const std::string& marker, int polls)
    {
        for (int i = 0; i < polls && running(); ++i) {
            const std::string text = readFile(out);
            const size_t at = text.find(marker);
            const size_t end = at == std::string::npos ? at : text.find('\n', at);
            if (end != std::string::npos) return text.substr(at + marker.size(), end - at - marker.size());
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return "";
    }

private:
    pid_t m_pid = -1;
    int m_status = -1;
};

}  // namespace testsupport
