#include "qp/qp_invocation.h"

namespace qp {

void QPInvocation::removeFunctionWithkey(const std::string& key)
{
    m_dict.erase(key);
}

void QPInvocation::removeFunctionsOfTarget(const cocos2d::CCObject* target)
{
    for (auto it = m_dict.begin(); it != m_dict.end();) {
        const cocos2d::CCObject* bound = it->second.target.get();
        if (bound == target || bound == nullptr) {
            it = m_dict.erase(it);
        } else {
            ++it;
        }
    }
}

void QPInvocation::cleanAllFunction()
{
    m_dict.clear();
}

bool QPInvocation::hasFunction(const std::string& key) const
{
    return m_dict.count(key) != 0;
}

bool QPInvocation::invokeWith(const std::string& key, std::vector<std::any>& args)
{
    if (key.empty()) {
        return false;
    }
    auto it = m_dict.find(key);
    if (it == m_dict.end()) {
        return false;
    }
    // A copy: the call may bind or remove entries.
    Entry entry = it->second;
    cocos2d::CCObject* target = entry.target.get();
    if (!target) {
        m_dict.erase(it);  // its page is gone
        return true;
    }
    // The target stays alive while its function runs.
    target->retain();
    entry.call(target, args);
    target->release();
    return true;
}

}  // namespace qp
