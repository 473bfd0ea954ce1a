#pragma once
// A command-line tool run through the shell with a folder of its own as its working folder,
// and what it left there: a tool that writes outside the folders it is given shows up as
// stray files.
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "test_support.h"

namespace testsupport {

struct ToolRun {
    int status = -1;  // the exit status, -1 when a signal ended the tool
    std::string out;
    std::string err;
};

// Runs `command` (a shell command line) in `dir`/cwd (made when missing); its output goes to
// files beside that folder.
inline ToolRun runToolIn(TempDir const& dir, std::string const& command)
{
    std::filesystem::create_directories(dir.file("cwd"));
    const int status = std::system(("cd '" + dir.file("cwd") + "' && " + command + " > '" + dir.file("out.txt") +
                                    "' 2> '" + dir.file("err.txt") + "'")
                                       .c_str());
    ToolRun run;
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.out = readFile(dir.file("out.txt"));
    run.err = readFile(dir.file("err.txt"));
    return run;
}

// Everything below the folder, relative to it and sorted ("a/", "a/b.txt").
inline std::vector<std::string> filesBelow(std::string const& folder)
{
    std::vector<std::string> names;
    std::error_code ignored;
    for (auto it = std::filesystem::recursive_directory_iterator(folder, ignored);
         it != std::filesystem::recursive_directory_iterator(); it.increment(ignored)) {
        names.push_back(std::filesystem::relative(it->path(), folder).string() + (it->is_directory() ? "/" : ""));
    }
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace testsupport
