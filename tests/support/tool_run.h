#pragma once
// A command-line tool run through the shell with a folder of its own as its working folder and
// another as its HOME, and what it left in both: a tool that writes outside the folders it is
// given (into the user's data folder, say) shows up as stray files.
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

// Runs `command` (a shell command line) in `dir`/cwd with HOME at `dir`/home (both made when
// missing) and no XDG_DATA_HOME, so that the user's default data folder lies in that home; its
// output goes to files beside those folders.
inline ToolRun runToolIn(TempDir const& dir, std::string const& command)
{
    std::filesystem::create_directories(dir.file("cwd"));
    std::filesystem::create_directories(dir.file("home"));
    const int status = std::system(("cd '" + dir.file("cwd") + "' && export HOME='" + dir.file("home") +
                                    "' && unset XDG_DATA_HOME && " + command + " > '" + dir.file("out.txt") + "' 2> '" +
                                    dir.file("err.txt") + "'")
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

// What a run of runToolIn left: everything below its working folder, then everything below its
// HOME with "~/" before it.
inline std::vector<std::string> leftBehind(TempDir const& dir)
{
    std::vector<std::string> names = filesBelow(dir.file("cwd"));
    for (std::string const& name : filesBelow(dir.file("home"))) {
        names.push_back("~/" + name);
    }
    return names;
}

}  // namespace testsupport
