/*
 * Checks an animation script in two stages. The text is first cut into trimmed, numbered lines
 * without blanks and comments; one pass over these then tracks the current run of frames and the
 * current item, and reports the first bad line. Jump targets and weight sums are only gathered in
 * that pass and judged after it, since both depend on lines that may still follow.
 */
#include "animation_check.h"

#include <cctype>
#include <map>
#include <sstream>
#include <vector>

namespace bundleart {

namespace {

std::string trim(const std::string& s)
{
    size_t a = 0, b = s.size();
    while (a < b && std::isspace(static_cast<unsigned char>(s[a]))) ++a;
    while (b > a && std::isspace(static_cast<unsigned char>(s[b - 1]))) --b;
    return s.substr(a, b - a);
}

bool startsWith(const std::string& s, const char* p)
{
    return s.compare(0, std::char_traits<char>::length(p), p) == 0;
}

bool endsWith(const std::string& s, const char* p)
{
    const size_t n = std::char_traits<char>::length(p);
    // The size test comes first because s.size() - n would wrap around for a shorter string.
    return s.size() >= n && s.compare(s.size() - n, n, p) == 0;
}

}  // namespace

bool checkAnimationScript(const std::string& text, const std::set<std::string>& frames, std::string* error)
{
    std::vector<std::pair<int, std::string>> lines;
    std::string cur;
    int number = 1;
    // The added newline flushes a last line that has no line end of its own.
    for (char c : text + "\n") {
        // Both characters end a line but only '\n' counts, so "\r\n" gives one line plus an empty
        // one that is dropped, and the number stays right.
        if (c == '\n' || c == '\r') {
            const std::string t = trim(cur);
            if (!t.empty() && t[0] != '#' && !(t.size() >= 3 && t[0] == '/')) lines.emplace_back(number, t);
            cur.clear();
            if (c == '\n') ++number;
        } else {
            cur += c;
        }
    }
    std::set<std::string> sequences;
    std::vector<std::pair<int, std::string>> jumps;
    bool inFrames = false;
    bool itemHasFrames = false;
    bool anyHeader = false;
    std::map<int, float> weightOfItem;
    int item = 0;
    for (const auto& [n, line] : lines) {
        // A structured binding cannot be captured directly in C++17, hence the copy n = n. The
        // lambda returns false so that callers can return its result.
        auto fail = [&, n = n](const std::string& message) {
            *error = "line " + std::to_string(n) + ": " + message;
            return false;
        };
        const bool opens = line.front() == '[', closes = line.back() == ']';
        if (opens || closes) {
            // A single character cannot be both brackets, so past this test the line has at least
            // two characters and size() - 2 cannot wrap.
            if (!(opens && closes)) return fail("a sequence header needs both brackets");
            const std::string name = trim(line.substr(1, line.size() - 2));
            if (name.empty()) return fail("empty sequence name");
            sequences.insert(name);
            anyHeader = true;
            inFrames = false;
            continue;
        }
        std::istringstream words(line);
        std::string first;
        words >> first;
        const bool frameLine =
            startsWith(line, "frame:") || startsWith(line, "frame-delay:") || endsWith(first, ".png");
        // Any other line ends the run of frames, so a later "frame-delay:" starts a new one.
        // Directly after a frame it is refused; with a "next:" line between them it passes.
        if (!frameLine) inFrames = false;
        if (startsWith(line, "frame-delay:")) {
            if (inFrames && itemHasFrames) return fail("frame-delay: after the frames of an animation");
            if (!inFrames) itemHasFrames = false;
            inFrames = true;
            continue;
        }
        if (frameLine) {
            if (!inFrames) itemHasFrames = false;
            inFrames = true;
            std::string name = first;
            if (startsWith(line, "frame:")) {
                std::istringstream rest(line.substr(6));
                // For "frame: a.png" the first word is just "frame:", so the name is read again
                // from behind the prefix.
                rest >> name;
            }
            if (!frames.count(name)) return fail("frame '" + name + "' is not in any sheet");
            itemHasFrames = true;
            continue;
        }
        if (startsWith(line, "next:")) {
            std::istringstream rest(line.substr(5));
            std::string target;
            float weight = 1;
            rest >> target;
            // A failed number read can leave 0 in weight, so the default is set again: "next:
            // walk" counts 1, "next: walk 3" counts 3.
            if (!(rest >> weight)) weight = 1;
            jumps.emplace_back(n, target);
            // Jumps in a row share one item, so "next: a 2" and "next: b -1" sum to 1 and pass.
            weightOfItem[item] += weight;
            continue;
        }
        ++item;
        if (startsWith(line, "sound:")) {
            std::istringstream rest(line.substr(6));
            std::string sound;
            if (!(rest >> sound)) return fail("sound: without a name");
        }
    }
    // A script without headers has one implicit sequence, which its jumps may name.
    if (!anyHeader) sequences.insert("_default");
    for (const auto& [n, target] : jumps) {
        if (!sequences.count(target)) {
            *error = "line " + std::to_string(n) + ": next: names the missing sequence '" + target + "'";
            return false;
        }
    }
    for (const auto& kv : weightOfItem) {
        if (kv.second <= 0) {
            *error = "next: weights sum to " + std::to_string(kv.second);
            return false;
        }
    }
    return true;
}

}  // namespace bundleart
