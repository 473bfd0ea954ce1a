#pragma once
// A check of what a user may not do, also under root, whom permission bits stop nowhere: as
// root the check runs in a forked child that has become the user nobody. Header only.
#include <sys/wait.h>
#include <unistd.h>

#include <functional>

namespace testsupport {

enum class AsNobody { Passed, Failed, NoOtherUser };

// Runs `check` in this process, or as root in a child as the user nobody (its answer is the
// child's exit status). NoOtherUser when root cannot become nobody.
inline AsNobody checkAsNobody(const std::function<bool()>& check)
{
    if (::geteuid() != 0) return check() ? AsNobody::Passed : AsNobody::Failed;
    const pid_t child = ::fork();
    if (child == -1) return AsNobody::Failed;
    if (child == 0) {
        if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(2);
        ::_exit(check() ? 0 : 1);
    }
    int status = 0;
    if (::waitpid(child, &status, 0) != child || !WIFEXITED(status)) return AsNobody::Failed;
    return WEXITSTATUS(status) == 0   ? AsNobody::Passed
           : WEXITSTATUS(status) == 2 ? AsNobody::NoOtherUser
                                      : AsNobody::Failed;
}

}  // namespace testsupport
