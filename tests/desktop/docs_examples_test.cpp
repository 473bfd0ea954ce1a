// Runs every shell example (```sh blocks) of docs/ in an empty folder, with the built
// kelmora and engine-demo on the PATH.
#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "test_support.h"

namespace {

struct Example {
    std::string document;  // file name in docs/
    int line = 0;          // of the opening fence
    std::string script;
};

// GoogleTest finds this by argument-dependent lookup and uses it to show a parameter as
// "kelmora.md:12" rather than as raw bytes.
void PrintTo(const Example& e, std::ostream* os)
{
    *os << e.document << ":" << e.line;
}

// Reads each document line by line with one state, whether a block is open. A folder that can't be
// opened gives an empty list, which the last test of the file turns into a failure.
std::vector<Example> shellExamples()
{
    const std::string folder = KELMORA_SOURCE_DIR "/docs";
    std::vector<std::string> names;
    if (DIR* d = opendir(folder.c_str())) {
        while (dirent* e = readdir(d)) {
            const std::string name = e->d_name;
            if (name.size() > 3 && name.compare(name.size() - 3, 3, ".md") == 0) names.push_back(name);
        }
        closedir(d);
    }
    // readdir returns names in no fixed order; sorting keeps the order of the tests stable.
    std::sort(names.begin(), names.end());
    std::vector<Example> examples;
    for (const std::string& name : names) {
        std::ifstream in(folder + "/" + name);
        std::string line;
        // Points into examples, whose elements may move when it grows. That is sound because an
        // example is added only while no block is open, and the pointer is then set anew.
        Example* open = nullptr;
        for (int n = 1; std::getline(in, line); ++n) {
            if (open) {
                if (line.rfind("```", 0) == 0) {
                    open = nullptr;
                } else {
                    open->script += line + "\n";
                }
            } else if (line == "```sh") {
                examples.push_back(Example{name, n, ""});
                open = &examples.back();
            }
        }
    }
    return examples;
}

std::string binaryFolder()
{
    const std::string binary = KELMORA_BINARY;
    return binary.substr(0, binary.rfind('/'));
}

// The program the example starts with (its first word outside comments).
std::string firstProgram(const std::string& script)
{
    // For "# a note" followed by "kelmora --help" this gives "kelmora"; blank lines are passed
    // over too.
    std::istringstream in(script);
    for (std::string line; std::getline(in, line);) {
        std::istringstream words(line);
        std::string word;
        if (words >> word && word[0] != '#') return word;
    }
    return "";
}

class DocsExample : public ::testing::TestWithParam<Example> {};

TEST_P(DocsExample, RunsAsWritten)
{
    const Example& example = GetParam();
    const std::string program = firstProgram(example.script);
    // The project's own two programs are never a reason to skip: if either can't be run, the
    // example has to fail. An example that starts with another tool is skipped where that tool
    // isn't installed.
    if (program != "kelmora" && program != "engine-demo" &&
        std::system(("command -v '" + program + "' > /dev/null 2>&1").c_str()) != 0) {
        GTEST_SKIP() << program << " is not installed";
    }
    testsupport::TempDir dir;
    const std::string script = dir.write("example.sh", example.script);
    const std::string output = dir.file("output.txt");
    // Runs without --data write to the default folder below XDG_DATA_HOME: kept in the test's folder.
    const std::string command = "cd '" + dir.path() + "' && XDG_DATA_HOME='" + dir.file("xdg") + "' PATH='" +
                                binaryFolder() + "':\"$PATH\" bash -e '" + script + "' > '" + output + "' 2>&1";
    // bash -e stops at the first failing command, so a failure in the middle isn't hidden by a
    // later success.
    const int status = std::system(command.c_str());
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << example.document << ":" << example.line << "\n"
                                                               << example.script << "---\n"
                                                               << testsupport::readFile(output);
}

std::string exampleName(const ::testing::TestParamInfo<Example>& info)
{
    std::string name =
        info.param.document.substr(0, info.param.document.size() - 3) + "_line" + std::to_string(info.param.line);
    for (char& c : name) {
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    }
    return name;
}

INSTANTIATE_TEST_SUITE_P(Docs, DocsExample, ::testing::ValuesIn(shellExamples()), exampleName);

// Without examples there would be no parameterized tests to fail, so this catches a document whose
// blocks are no longer recognized.
TEST(DocsExamples, EveryDocumentWithCommandsHasExamples)
{
    std::vector<std::string> documents;
    for (const Example& e : shellExamples()) documents.push_back(e.document);
    for (const char* name : {"kelmora.md", "input-script.md"}) {
        EXPECT_NE(std::find(documents.begin(), documents.end(), name), documents.end()) << name;
    }
}

}  // namespace
