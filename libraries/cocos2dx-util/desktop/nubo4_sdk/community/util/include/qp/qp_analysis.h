#pragma once
// The community's events through the second analytics SDK.
#include <map>
#include <string>

namespace qp {

class QPAnalysis {
public:
    static void event(const std::string& name);
    static void event(const std::string& name, const std::string& label);
    static void event(const std::string& name, const std::map<std::string, std::string>& attributes);
};

}  // namespace qp
