/*
 * Turns the text of an art manifest into lists of sheets, frames and files, line by line, stopping
 * at the first line it cannot use. Parser::parse branches on the first word; names on frames and
 * file lines go through expandRule, tileset names come from tileVocabulary, and frames end in
 * addFrame, which numbers animation steps and stores them in the Manifest. Order in the text
 * matters: a sheet must stand above the frames on it, and a look above the lines that use it.
 * Frames and files share the `names` map, which is how a second drawing of a name is caught.
 */
#include "manifest.h"

#include <cctype>
#include <cstdio>
#include <set>
#include <sstream>

#include "tile_vocabulary.h"

namespace bundleart {

namespace {

std::vector<std::string> splitWords(const std::string& line)
{
    std::vector<std::string> words;
    std::istringstream in(line);
    std::string w;
    while (in >> w) words.push_back(w);
    return words;
}

// Empty parts are kept: "a,,b" gives three parts and an empty text gives one empty part, so the
// result is never empty. groupChoices relies on this, as "{a,}" offers both "a" and nothing.
std::vector<std::string> splitOn(const std::string& text, char sep)
{
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        const size_t at = text.find(sep, start);
        parts.push_back(text.substr(start, at == std::string::npos ? std::string::npos : at - start));
        if (at == std::string::npos) break;
        start = at + 1;
    }
    return parts;
}

// A path that stays below the output folder: relative, without ".." steps.
bool staysBelow(const std::string& path)
{
    if (path.empty() || path[0] == '/') return false;
    for (const std::string& part : splitOn(path, '/')) {
        if (part == "..") return false;
    }
    return true;
}

// Accepts one to six decimal digits and no sign. The limit keeps std::stoi, which the callers run
// on the accepted text, within range: the largest value is 999999.
bool isNumber(const std::string& s)
{
    if (s.empty() || s.size() > 6) return false;
    for (char c : s) {
        if (c < '0' || c > '9') return false;
    }
    return true;
}

// The alternatives of one brace group's body.
bool groupChoices(const std::string& body, std::vector<std::string>* choices, std::string* error)
{
    // Two dots make a range unless the body also has a comma; "a..b,c" is a list whose first
    // choice is the text "a..b".
    const size_t dots = body.find("..");
    if (dots != std::string::npos && body.find(',') == std::string::npos) {
        const std::string a = body.substr(0, dots);
        const std::string b = body.substr(dots + 2);
        if (!isNumber(a) || !isNumber(b) || std::stoi(a) > std::stoi(b)) {
            *error = "bad range {" + body + "}";
            return false;
        }
        // The lower bound sets a minimum width: "00..12" gives 00, 01 and so on to 12, while
        // "8..12" has width 1 and gives 8, 9, 10, 11, 12. Both ends are included.
        const int width = static_cast<int>(a.size());
        for (int i = std::stoi(a); i <= std::stoi(b); ++i) {
            char buf[16];
            std::snprintf(buf, sizeof buf, "%0*d", width, i);
            choices->push_back(buf);
        }
        return true;
    }
    *choices = splitOn(body, ',');
    return true;
}

// The search resumes behind the inserted text, so a replacement that contains `from` itself is not
// replaced again and the loop ends. `from` must not be empty; the callers here pass a name in
// braces.
void replaceAll(std::string& s, const std::string& from, const std::string& to)
{
    for (size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size())) {
        s.replace(at, from.size(), to);
    }
}

// State of one pass over the text. `looks` and `names` grow as lines are read, so a line sees what
// stands above it. A method that returns false has already put its message in `error`, and callers
// just pass the false on.
struct Parser {
    Manifest* out;
    std::map<std::string, Params> looks;
    std::map<std::string, std::set<std::string>> names;  // frame -> themes drawn for ("" = all)
    std::string error;
    int line = 0;

    bool fail(const std::string& message)
    {
        error = "line " + std::to_string(line) + ": " + message;
        return false;
    }

    // key=value words from index `from` on.
    bool readParams(const std::vector<std::string>& words, size_t from, Params* params)
    {
        for (size_t i = from; i < words.size(); ++i) {
            const size_t eq = words[i].find('=');
            if (eq == std::string::npos || eq == 0) return fail("expected key=value, got '" + words[i] + "'");
            const std::string key = words[i].substr(0, eq);
            const std::string value = words[i].substr(eq + 1);
            // A look fills in keys that are not set yet, because emplace leaves existing ones
            // alone, while a plain key=value overwrites. So a colour= on the line wins over the
            // look's colour whether it stands before or after look=. Of two looks, the first to
            // set a key wins.
            if (key == "look") {
                auto it = looks.find(value);
                if (it == looks.end()) return fail("unknown look '" + value + "'");
                for (const auto& kv : it->second) params->emplace(kv.first, kv.second);
            }
            (*params)[key] = value;
        }
        return true;
    }

    // A name may be drawn once without a theme or once per theme, but not both: after "summer", a
    // second "summer" or a themeless drawing fails, while "winter" passes. Frames added before a
    // clash stay in the manifest.
    bool addFrame(const std::string& sheetId, const std::string& base, const std::string& kind, int frames, int digits,
                  const std::string& theme, const Params& params)
    {
        const SheetSpec* sheet = out->sheet(sheetId);
        if (!sheet) return fail("unknown sheet '" + sheetId + "'");
        if (base.empty()) return fail("empty frame name");
        if (sheet->format == SheetFormat::Xml && base.size() >= 4 && base.compare(base.size() - 4, 4, ".png") == 0) {
            return fail("frame '" + base + "' of a frame list ends in .png and would never match");
        }
        const std::vector<std::string> all = frameNames(base, frames, digits);
        for (size_t i = 0; i < all.size(); ++i) {
            // One name per theme: sheets of different themes are never loaded together.
            std::set<std::string>& themes = names[all[i]];
            if (themes.count(theme) || (!themes.empty() && (theme.empty() || themes.count("")))) {
                return fail("frame '" + all[i] + "' is drawn twice");
            }
            themes.insert(theme);
            FrameSpec f;
            f.sheet = sheetId;
            f.name = all[i];
            f.base = base;
            f.kind = kind;
            f.index = static_cast<int>(i);
            f.count = static_cast<int>(all.size());
            f.theme = theme;
            f.params = params;
            f.line = line;
            out->frames.push_back(std::move(f));
        }
        return true;
    }

    // Runs the name rule once per theme and once per expansion: themes=summer,winter with
    // "house_{a,b}" leads to four calls of addFrame. themes= takes precedence over theme=; with
    // neither, the line runs once with an empty theme.
    bool framesLine(const std::vector<std::string>& words)
    {
        if (words.size() < 4) return fail("frames needs: sheet rule kind [key=value ...]");
        Params params;
        if (!readParams(words, 4, &params)) return false;
        int frames = 0;
        int digits = 1;
        if (params.count("frames")) {
            if (!isNumber(params["frames"])) return fail("frames= needs a number");
            frames = std::stoi(params["frames"]);
        }
        if (params.count("digits")) {
            if (!isNumber(params["digits"]) || std::stoi(params["digits"]) < 1) return fail("digits= needs 1 or more");
            digits = std::stoi(params["digits"]);
        }
        std::vector<std::string> themes = {""};
        if (params.count("themes"))
            themes = splitOn(params["themes"], ',');
        else if (params.count("theme"))
            themes = {params["theme"]};
        for (const std::string& theme : themes) {
            std::string sheet = words[1];
            std::string rule = words[2];
            // {theme} must be filled in before expandRule runs, which would take it for a brace
            // group with the single choice "theme".
            replaceAll(sheet, "{theme}", theme);
            replaceAll(rule, "{theme}", theme);
            std::vector<Expansion> expansions;
            std::string err;
            if (!expandRule(rule, &expansions, &err)) return fail(err);
            for (const Expansion& e : expansions) {
                // Named groups override keys of the same name from the line, and must be stored
                // before the values are searched for "{key}".
                Params p = params;
                for (const auto& kv : e.groups) p[kv.first] = kv.second;
                // "{key}" in a value takes the named group's choice ("shape=res:{res}").
                for (auto& kv : p) {
                    for (const auto& g : e.groups) replaceAll(kv.second, "{" + g.first + "}", g.second);
                }
                if (!addFrame(sheet, e.text, words[3], frames, digits, theme, p)) return false;
            }
        }
        return true;
    }

    // Each tile is a still frame: a frame count of 0 makes frameNames return one plain "name.png".
    // Reading params["theme"] adds an empty entry when the line sets no theme.
    bool tilesetLine(const std::vector<std::string>& words)
    {
        if (words.size() < 2) return fail("tileset needs: sheet [key=value ...]");
        Params params;
        if (!readParams(words, 2, &params)) return false;
        std::vector<TileName> tiles;
        std::string err;
        if (!tileVocabulary(params, &tiles, &err)) return fail(err);
        for (const TileName& t : tiles) {
            if (!addFrame(words[1], t.name, t.kind, 0, 1, params["theme"], params)) return false;
        }
        return true;
    }

    bool parse(const std::string& text)
    {
        std::istringstream in(text);
        std::string raw;
        while (std::getline(in, raw)) {
            ++line;
            // A comment starts with '#' at the start of a word ("colour=#rrggbb" is no comment).
            size_t hash = raw.find('#');
            while (hash != std::string::npos && hash > 0 && !std::isspace(static_cast<unsigned char>(raw[hash - 1]))) {
                hash = raw.find('#', hash + 1);
            }
            const std::vector<std::string> words = splitWords(hash == std::string::npos ? raw : raw.substr(0, hash));
            if (words.empty()) continue;
            const std::string& cmd = words[0];
            if (cmd == "themes") {
                out->themes.assign(words.begin() + 1, words.end());
            } else if (cmd == "sheet") {
                if (words.size() < 3 || words.size() > 4 || (words.size() == 4 && words[3] != "xml")) {
                    return fail("sheet needs: id path [xml]");
                }
                if (out->sheet(words[1])) return fail("sheet '" + words[1] + "' declared twice");
                if (!staysBelow(words[2])) return fail("sheet path '" + words[2] + "' leaves the output folder");
                out->sheets.push_back(
                    SheetSpec{words[1], words[2], words.size() == 4 ? SheetFormat::Xml : SheetFormat::Plist});
            } else if (cmd == "look") {
                if (words.size() < 2) return fail("look needs: id key=value ...");
                Params p;
                if (!readParams(words, 2, &p)) return false;
                looks[words[1]] = p;
            } else if (cmd == "frames") {
                if (!framesLine(words)) return false;
            } else if (cmd == "tileset") {
                if (!tilesetLine(words)) return false;
            } else if (cmd == "file") {
                if (words.size() < 3) return fail("file needs: path kind [key=value ...]");
                Params params;
                if (!readParams(words, 3, &params)) return false;
                std::vector<Expansion> expansions;
                std::string err;
                if (!expandRule(words[1], &expansions, &err)) return fail(err);
                for (const Expansion& e : expansions) {
                    FileSpec f;
                    f.path = e.text;
                    f.kind = words[2];
                    f.line = line;
                    f.params = params;
                    for (const auto& kv : e.groups) f.params[kv.first] = kv.second;
                    for (auto& kv : f.params) {
                        for (const auto& g : e.groups) replaceAll(kv.second, "{" + g.first + "}", g.second);
                    }
                    // Checked after expansion, so a brace choice cannot bring in a leading slash
                    // or a ".." step.
                    if (!staysBelow(f.path)) return fail("file path '" + f.path + "' leaves the output folder");
                    const auto hd = f.params.find("hd");
                    if (hd != f.params.end() &&
                        (hd->second.empty() || hd->second == ".." || hd->second.find('/') != std::string::npos)) {
                        return fail("hd= needs the name of a folder");
                    }
                    if (!names[f.path].insert("").second) return fail("file '" + f.path + "' is drawn twice");
                    out->files.push_back(std::move(f));
                }
            } else {
                return fail("unknown directive '" + cmd + "'");
            }
        }
        return true;
    }
};

}  // namespace

// Returns a pointer into `sheets`, or null for an unknown id. Adding a sheet may move the
// elements, so the pointer must not be kept across that.
const SheetSpec* Manifest::sheet(const std::string& id) const
{
    for (const SheetSpec& s : sheets) {
        if (s.id == id) return &s;
    }
    return nullptr;
}

// Works from left to right on a list that starts as one empty expansion: literal text is appended
// to each entry, and a group multiplies the list by its choices. "{a,b}_{0..1}" ends as a_0, a_1,
// b_0, b_1. An empty rule yields one empty text. `out` is written on success only.
bool expandRule(const std::string& rule, std::vector<Expansion>* out, std::string* error)
{
    std::vector<Expansion> current = {Expansion{}};
    size_t i = 0;
    while (i < rule.size()) {
        if (rule[i] == '}') {
            *error = "unmatched } in '" + rule + "'";
            return false;
        }
        if (rule[i] != '{') {
            const size_t next = rule.find_first_of("{}", i);
            const std::string literal = rule.substr(i, next == std::string::npos ? std::string::npos : next - i);
            for (Expansion& e : current) e.text += literal;
            i = next == std::string::npos ? rule.size() : next;
            continue;
        }
        const size_t close = rule.find('}', i);
        // Without a further "{", find returns npos, the largest value, so the comparison fails and
        // the group is accepted. A "{" before the closing brace would be nesting, which is
        // refused.
        if (close == std::string::npos || rule.find('{', i + 1) < close) {
            *error = "unmatched { in '" + rule + "'";
            return false;
        }
        std::string body = rule.substr(i + 1, close - i - 1);
        std::string key;
        const size_t eq = body.find('=');
        if (eq != std::string::npos) {
            key = body.substr(0, eq);
            body = body.substr(eq + 1);
        }
        std::vector<std::string> choices;
        if (!groupChoices(body, &choices, error)) return false;
        std::vector<Expansion> next;
        for (const Expansion& e : current) {
            for (const std::string& c : choices) {
                Expansion x = e;
                x.text += c;
                if (!key.empty()) x.groups[key] = c;
                next.push_back(std::move(x));
            }
        }
        current.swap(next);
        i = close + 1;
    }
    *out = std::move(current);
    return true;
}

// An animation of one frame still gets an index: frames = 1 gives "name.0.png", while 0 gives
// "name.png". With two digits, three frames run from "name.00.png" to "name.02.png".
std::vector<std::string> frameNames(const std::string& base, int frames, int digits)
{
    if (frames <= 0) return {base + ".png"};
    std::vector<std::string> names;
    for (int i = 0; i < frames; ++i) {
        char buf[16];
        std::snprintf(buf, sizeof buf, "%0*d", digits, i);
        names.push_back(base + "." + buf + ".png");
    }
    return names;
}

// `out` is appended to, not cleared, and after a failure it holds what was read before the error.
bool parseManifest(const std::string& text, Manifest* out, std::string* error)
{
    Parser p;
    p.out = out;
    if (!p.parse(text)) {
        *error = p.error;
        return false;
    }
    return true;
}

}  // namespace bundleart
