/*
 * Trims, changes case, compares ends and splits strings byte by byte. No state is kept; results
 * are new strings, except that split appends to the caller's vector.
 */
#include "zkutil/strutil.h"

#include <cctype>

namespace zkutil {

namespace {
bool isSpace(char c)
{
    // isspace is undefined for negative values, which a plain char holds for bytes above 127 where
    // char is signed.
    return std::isspace(static_cast<unsigned char>(c)) != 0;
}
}  // namespace

std::string StrUtil::trim(const std::string& text)
{
    size_t begin = 0;
    size_t end = text.size();
    while (begin < end && isSpace(text[begin])) {
        ++begin;
    }
    while (end > begin && isSpace(text[end - 1])) {
        --end;
    }
    return text.substr(begin, end - begin);
}

std::string StrUtil::toLower(const std::string& text)
{
    std::string out(text);
    for (char& c : out) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return out;
}

std::string StrUtil::toUpper(const std::string& text)
{
    std::string out(text);
    for (char& c : out) {
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return out;
}

bool StrUtil::startsWith(const std::string& text, const std::string& prefix)
{
    return text.find(prefix) == 0;
}

bool StrUtil::endsWith(const std::string& text, const std::string& suffix)
{
    // Also guards the subtraction below: for a suffix one byte longer than the text it would wrap
    // to npos and equal a failed search.
    if (suffix.size() > text.size()) {
        return false;
    }
    return text.rfind(suffix) == text.size() - suffix.size();
}

int StrUtil::split(const std::string& text, const std::string& separator, std::vector<std::string>& out, bool keepEmpty)
{
    if (text.empty() || separator.empty()) {
        return 0;
    }
    std::vector<std::string> items;
    size_t start = 0;
    int count = 0;
    // "a,,b" split at "," collects "a", "" and "b" and returns 2, the separators found, whether or
    // not the empty piece is kept.
    for (size_t hit = text.find(separator); hit != std::string::npos; hit = text.find(separator, start)) {
        items.push_back(text.substr(start, hit - start));
        start = hit + separator.size();
        ++count;
    }
    if (count == 0) {
        return 0;
    }
    items.push_back(text.substr(start));
    for (auto& item : items) {
        if (keepEmpty || !item.empty()) {
            out.push_back(std::move(item));
        }
    }
    return count;
}

}  // namespace zkutil
