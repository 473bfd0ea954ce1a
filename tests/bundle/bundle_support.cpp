#include "bundle_support.h"

#include <fstream>
#include <sys/stat.h>

namespace bundletest {

namespace {
struct Index {
    std::map<std::string, std::set<std::string>> bySheet;
    std::set<std::string> all;
    Index()
    {
        std::ifstream in(KELMORA_ART_INDEX);
        for (std::string line; std::getline(in, line);) {
            const size_t tab = line.find('\t');
            if (tab == std::string::npos) continue;
            const std::string name = line.substr(0, tab), sheet = line.substr(tab + 1);
            all.insert(name);
            if (name != sheet) bySheet[sheet].insert(name);
        }
    }
};
const Index& index()
{
    static const Index i;
    return i;
}
}  // namespace

const std::map<std::string, std::set<std::string>>& framesBySheet()
{
    return index().bySheet;
}
const std::set<std::string>& allFrames()
{
    return index().all;
}

bool hasFile(const std::string& bundlePath)
{
    struct stat st;
    return ::stat((std::string(KELMORA_BUNDLE_DIR) + "/" + bundlePath).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace bundletest
