#pragma once
// Runs the run-town program for the tests and reads its summaries.
#include <sys/wait.h>

#include <cstdlib>
#include <sstream>
#include <string>

#include "test_support.h"

namespace runtowntest {

struct TownRun {
    int status = -1;
    std::string out;
    std::string err;
};

// run-town on a bundle folder with a writable folder; its standard output and error are
// kept in the writable folder's "out.txt" and "err.txt".
inline TownRun runTown(std::string const& bundle, testsupport::TempDir const& data, std::string const& args)
{
    const std::string out = data.file("out.txt");
    const std::string err = data.file("err.txt");
    const std::string command = std::string("'") + RUN_TOWN + "' --bundle '" + bundle + "' --data '" + data.path() +
                                "' " + args + " > '" + out + "' 2> '" + err + "'";
    TownRun r;
    const int status = std::system(command.c_str());
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.out = testsupport::readFile(out);
    r.err = testsupport::readFile(err);
    return r;
}

// The summary that follows the header line "== WHY at ...", up to the next header.
inline std::string section(std::string const& out, std::string const& why)
{
    const std::string::size_type header = out.find("== " + why + " at ");
    if (header == std::string::npos) {
        return std::string();
    }
    const std::string::size_type body = out.find('\n', header) + 1;
    const std::string::size_type end = out.find("\n==", body);
    return out.substr(body, end == std::string::npos ? std::string::npos : end + 1 - body);
}

// What a savegame keeps of a summary: no tickets, no counts of the run.
inline std::string savedPart(std::string const& summary)
{
    std::string kept;
    std::istringstream lines(summary);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("ticket ", 0) != 0 && line.rfind("run ", 0) != 0) {
            kept += line + "\n";
        }
    }
    return kept;
}

}  // namespace runtowntest
