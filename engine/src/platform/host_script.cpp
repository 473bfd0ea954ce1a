/*
 * Reads the text of an input script into a list of commands, each stamped with the frame it
 * belongs to. parse strips the comment from each line, walks the rest with a Cursor, and converts
 * words through toFloat, toInt and quoted. A running frame counter is moved by @N and wait, which
 * produce no commands themselves; other lines take its current value, so the list is ordered by
 * frame. hasQuit and lastFrame read that finished list, and a failed load leaves it empty.
 */
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <sstream>

#include "CCFileUtils.h"
#include "CCHost.h"
#include "CCIMEDelegate.h"
#include "cli/numbers.h"

namespace cocos2d {

namespace {

// The last frame a script can reach: frame numbers and waits stay below it.
const int kMaxFrame = 100000000;

// Reading position within one line. It holds a reference, so the string must outlive the cursor;
// quoted and parse also move or read pos directly.
struct Cursor {
    const std::string& s;
    size_t pos = 0;

    void skipBlanks()
    {
        while (pos < s.size() && (s[pos] == ' ' || s[pos] == '\t')) ++pos;
    }
    bool atEnd()
    {
        skipBlanks();
        return pos >= s.size();
    }
    // Returns an empty string at the end of the line, which is how a missing argument reaches
    // toFloat and toInt.
    std::string word()
    {
        skipBlanks();
        const size_t start = pos;
        while (pos < s.size() && s[pos] != ' ' && s[pos] != '\t') ++pos;
        return s.substr(start, pos - start);
    }
};

// Accepts a word only if all of it is a number within -1e6 to 1e6, and leaves out alone on
// failure.
bool toFloat(const std::string& s, float& out)
{
    // strtod on an empty string would stop at its terminator and yield 0, making a missing
    // argument look like a valid zero.
    if (s.empty()) return false;
    char* end = nullptr;
    // strtod sets errno on a range error but does not clear it, so an old value would reject a
    // good number.
    errno = 0;
    const double v = std::strtod(s.c_str(), &end);
    // strtod also reads "inf" and "nan"; nan would slip past the size test because comparisons
    // with it are false.
    if (errno != 0 || *end != '\0' || !std::isfinite(v) || std::fabs(v) > 1e6) return false;
    out = static_cast<float>(v);
    return true;
}

// Whole decimal numbers from 0 to kMaxFrame inclusive, used for finger ids and quiet-frame counts
// as well as frames. "12x" and "-1" fail and leave out as it was.
bool toInt(const std::string& s, int& out)
{
    if (s.empty()) return false;
    char* end = nullptr;
    errno = 0;
    const long v = std::strtol(s.c_str(), &end, 10);
    if (errno != 0 || *end != '\0' || v < 0 || v > kMaxFrame) return false;
    out = static_cast<int>(v);
    return true;
}

// A double-quoted string with \n, \t, \b, \", \\ escapes; the cursor must be at the quote.
bool quoted(Cursor& c, std::string& out, std::string& problem)
{
    c.skipBlanks();
    if (c.pos >= c.s.size() || c.s[c.pos] != '"') {
        problem = "expects a text in double quotes";
        return false;
    }
    ++c.pos;
    out.clear();
    while (c.pos < c.s.size()) {
        const char ch = c.s[c.pos++];
        // The cursor now stands just past the closing quote, so parse can still catch stray words
        // after the text.
        if (ch == '"') return true;
        if (ch != '\\') {
            out += ch;
            continue;
        }
        // A backslash as the last character has nothing to escape and ends up as a missing closing
        // quote.
        if (c.pos >= c.s.size()) break;
        const char e = c.s[c.pos++];
        switch (e) {
        case 'n': out += '\n'; break;
        case 't': out += '\t'; break;
        case 'b': out += '\b'; break;
        case '"': out += '"'; break;
        case '\\': out += '\\'; break;
        default: problem = std::string("unknown escape \\") + e; return false;
        }
    }
    problem = "text without its closing quote";
    return false;
}

// Removes a # comment that is not inside quotes.
std::string stripComment(const std::string& line)
{
    bool inQuotes = false;
    for (size_t i = 0; i < line.size(); ++i) {
        const char ch = line[i];
        // Skipping the escaped character keeps \" from ending the quoted part: in "a\"#b" the #
        // stays text.
        if (inQuotes && ch == '\\') {
            ++i;
        } else if (ch == '"') {
            inQuotes = !inQuotes;
        } else if (ch == '#' && !inQuotes) {
            return line.substr(0, i);
        }
    }
    return line;
}

}  // namespace

bool CCInputScript::parse(const std::string& source, std::string* error)
{
    // Cleared first and filled only at the end, so an error on any line leaves no commands,
    // neither old ones nor the good lines before it.
    m_commands.clear();
    std::vector<CCScriptCommand> commands;
    int frame = 0;
    int lineNo = 0;
    std::istringstream in(source);
    std::string raw;
    // Messages quote the script: control characters escaped, a long line cut.
    auto fail = [&](const std::string& message) {
        if (error) *error = "line " + std::to_string(lineNo) + ": " + cli::excerpt(message, 160);
        return false;
    };
    while (std::getline(in, raw)) {
        ++lineNo;
        // A UTF-8 byte-order mark before the first line, and CRLF line ends, as editors write them.
        if (lineNo == 1 && raw.rfind("\xEF\xBB\xBF", 0) == 0) raw.erase(0, 3);
        if (!raw.empty() && raw.back() == '\r') raw.pop_back();
        const std::string line = stripComment(raw);
        Cursor c{line};
        if (c.atEnd()) continue;
        const std::string name = c.word();
        CCScriptCommand cmd;
        cmd.line = lineNo;
        // atEnd() was false, so name has at least one character to index.
        if (name[0] == '@') {
            int target = 0;
            if (!toInt(name.substr(1), target)) return fail("'" + name + "' needs a frame number");
            // Time may stand still but not run backwards: after @20, another @20 is accepted and
            // @19 is refused.
            if (target < frame) {
                return fail("'" + name + "' lies before frame " + std::to_string(frame) + " already reached");
            }
            frame = target;
        } else if (name == "wait") {
            int n = 0;
            if (!toInt(c.word(), n)) return fail("wait needs a number of frames");
            // Compares with the room left, so frame never exceeds kMaxFrame: at frame 99999990,
            // wait 10 is accepted and wait 11 is not.
            if (n > kMaxFrame - frame) return fail("wait goes past frame " + std::to_string(kMaxFrame));
            frame += n;
        } else if (name == "tap" || name == "down" || name == "move" || name == "up") {
            // A tap takes no finger id, so its first word is already X. The || chains read the
            // words strictly from left to right.
            if (name != "tap" && !toInt(c.word(), cmd.id)) return fail(name + " needs a finger id >= 0");
            if (!toFloat(c.word(), cmd.x) || !toFloat(c.word(), cmd.y)) return fail(name + " needs X and Y");
            cmd.op = name == "tap"    ? kCCScriptTap
                     : name == "down" ? kCCScriptDown
                     : name == "move" ? kCCScriptMove
                                      : kCCScriptUp;
        } else if (name == "pinch") {
            if (!toFloat(c.word(), cmd.x) || !toFloat(c.word(), cmd.y) || !toFloat(c.word(), cmd.factor)) {
                return fail("pinch needs X, Y and a factor");
            }
            // A factor such as 1e-50 passes toFloat but becomes 0 as a float, so the lower bound
            // is tested on the stored value.
            if (!(cmd.factor > 0.f && cmd.factor <= 10.f)) return fail("pinch needs a factor above 0 and at most 10");
            cmd.op = kCCScriptPinch;
        } else if (name == "wheel") {
            if (!toFloat(c.word(), cmd.x) || !toFloat(c.word(), cmd.y) || !toFloat(c.word(), cmd.factor)) {
                return fail("wheel needs X, Y and a number of notches");
            }
            // -3 passes, while 2.5, 0 and 101 are refused.
            if (cmd.factor != std::trunc(cmd.factor) || cmd.factor == 0.f || std::fabs(cmd.factor) > 100.f) {
                return fail("wheel needs a whole number of notches from -100 to 100 other than 0");
            }
            cmd.op = kCCScriptWheel;
        } else if (name == "key") {
            const std::string key = c.word();
            if (key == "back") {
                cmd.op = kCCScriptKeyBack;
            } else if (key == "menu") {
                cmd.op = kCCScriptKeyMenu;
            } else if (key == "enter") {
                cmd.op = kCCScriptKeyEnter;
            } else if (key == "delete") {
                cmd.op = kCCScriptKeyDelete;
            } else if (key == "selectall") {
                cmd.op = kCCScriptKeySelectAll;
            } else if (key == "tab" || key == "backtab") {
                cmd.op = kCCScriptKeyTab;
                // Both directions share one op, and id tells them apart: 1 for backtab, 0 for tab.
                cmd.id = key == "backtab" ? 1 : 0;
            } else if (key == "left" || key == "right" || key == "home" || key == "end") {
                cmd.op = kCCScriptKeyCaret;
                cmd.id = key == "left"    ? kCCCaretLeft
                         : key == "right" ? kCCCaretRight
                         : key == "home"  ? kCCCaretHome
                                          : kCCCaretEnd;
            } else {
                return fail("key needs back, menu, enter, left, right, home, end, delete, selectall, tab or backtab");
            }
        } else if (name == "text") {
            std::string problem;
            if (!quoted(c, cmd.text, problem)) return fail("text " + problem);
            cmd.op = kCCScriptText;
        } else if (name == "capture" || name == "screenshot" || name == "views") {
            c.skipBlanks();
            if (c.pos < line.size() && line[c.pos] == '"') {
                std::string problem;
                if (!quoted(c, cmd.text, problem)) return fail(name + " " + problem);
            } else {
                // A bare name ends at the first blank, and stripComment has already cut it at any
                // #; names containing either need quotes.
                cmd.text = c.word();
            }
            if (cmd.text.empty()) return fail(name + " needs a file name");
            cmd.op = name == "capture" ? kCCScriptCapture : name == "views" ? kCCScriptViews : kCCScriptScreenshot;
        } else if (name == "resign") {
            cmd.op = kCCScriptResign;
        } else if (name == "activate") {
            cmd.op = kCCScriptActivate;
        } else if (name == "background") {
            cmd.op = kCCScriptBackground;
        } else if (name == "foreground") {
            cmd.op = kCCScriptForeground;
        } else if (name == "settle") {
            // id carries the number of quiet frames here, not a finger.
            if (!toInt(c.word(), cmd.id) || cmd.id < 1 || cmd.id > 1000) {
                return fail("settle needs a number of quiet frames from 1 to 1000");
            }
            cmd.op = kCCScriptSettle;
        } else if (name == "await") {
            if (!toInt(c.word(), cmd.id) || cmd.id < 1 || cmd.id > 1000) {
                return fail("await needs a number of quiet frames from 1 to 1000, then a text");
            }
            c.skipBlanks();
            std::string problem;
            if (c.pos >= line.size() || line[c.pos] != '"') return fail("await needs a text in double quotes");
            if (!quoted(c, cmd.text, problem)) return fail("await " + problem);
            if (cmd.text.empty()) return fail("await needs a text that is not empty");
            cmd.op = kCCScriptAwait;
        } else if (name == "quit") {
            cmd.op = kCCScriptQuit;
        } else if (name == "close") {
            cmd.op = kCCScriptClose;
        } else {
            return fail("unknown command '" + name + "'");
        }
        // Leftover words are an error for timing lines too, which is why this stands before the
        // continue: "wait 5 6" is refused.
        if (!c.atEnd()) return fail("unexpected '" + line.substr(c.pos) + "'");
        if (name[0] == '@' || name == "wait") continue;
        // For "@10", "tap 5 5", "wait 5", "tap 5 5" the two taps get frames 10 and 15.
        cmd.frame = frame;
        commands.push_back(cmd);
    }
    m_commands = std::move(commands);
    return true;
}

bool CCInputScript::loadFile(const std::string& path, std::string* error)
{
    std::string contents;
    // Reset so that the message below cannot quote an error left by an earlier call.
    errno = 0;
    if (!CCFileUtils::getFileContents(path, contents)) {
        // parse is not reached on this path, so commands of a previous script have to be dropped
        // here.
        m_commands.clear();
        if (error) *error = path + " cannot be read" + (errno != 0 ? std::string(": ") + std::strerror(errno) : "");
        return false;
    }
    if (!parse(contents, error)) {
        if (error) *error = path + ": " + *error;
        return false;
    }
    return true;
}

bool CCInputScript::hasQuit() const
{
    for (const CCScriptCommand& c : m_commands) {
        if (c.op == kCCScriptQuit) return true;
    }
    return false;
}

// The last command has the highest frame because frames never decrease. A trailing wait does not
// count: "tap 1 1" followed by "wait 50" gives 0, the same as an empty script.
int CCInputScript::lastFrame() const
{
    return m_commands.empty() ? 0 : m_commands.back().frame;
}

}  // namespace cocos2d
