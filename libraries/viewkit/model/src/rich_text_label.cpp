/*
 * Turns a small markup with b, font and br tags into styled spans, and shows them as wrapped lines
 * of plain labels. parseMarkup walks the text and hands each tag to readTag, which keeps a stack
 * of open styles and cuts a span whenever the style changes. layoutRuns splits the spans into
 * tokens, fills lines with them, and joins the pieces of a line into runs with frames.
 * sizeThatFits and layoutSubviews both use layoutRuns, so the measured and the drawn text agree
 * for the same width.
 */
#include "vk/rich_text_label.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <map>
#include <sstream>

#include "vk/label.h"
#include "vk/utf.h"

namespace vk {

namespace {

const size_t kMaxDepth = 32;
const float kMaxSize = 200;

std::string lower(std::string s)
{
    // The cast matters: tolower is undefined for a negative char, which bytes above 0x7F can be.
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

bool endsInSpace(std::string const& text)
{
    size_t const n = text.size();
    return (n > 0 && (text[n - 1] == ' ' || text[n - 1] == '\t')) ||
           (n > 2 && text.compare(n - 3, 3, "\xE3\x80\x80") == 0);  // U+3000
}

// How far a text advances the pen. The engine's measure leaves out a line's trailing spaces,
// but a run's spaces part it from the next run.
float penAdvance(std::string const& text, Font const& font)
{
    if (!endsInSpace(text)) return measureText(text, font, 0).width;
    // The added x turns the trailing spaces into inner ones, which are measured. If the text with
    // x is 30 wide and x alone is 8, the pen moves 22.
    return measureText(text + "x", font, 0).width - measureText("x", font, 0).width;
}

int hexDigit(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// "#rgb" or "#rrggbb".
bool parseColor(std::string const& v, Color& out)
{
    if (v.size() != 4 && v.size() != 7) return false;
    if (v[0] != '#') return false;
    unsigned value = 0;
    for (size_t i = 1; i < v.size(); ++i) {
        int const d = hexDigit(v[i]);
        if (d < 0) return false;
        value = value * 16 + static_cast<unsigned>(d);
        // The short form doubles each digit: #f80 becomes ff8800. out is written only once the
        // whole value has proved good.
        if (v.size() == 4) value = value * 16 + static_cast<unsigned>(d);
    }
    out = Color::rgb(value);
    return true;
}

bool parseSize(std::string const& v, float& out)
{
    if (v.empty() || v.size() > 8) return false;
    for (char c : v) {
        // Digits and dots only, which keeps out the signs, exponents, hex numbers and words such
        // as inf that strtod would accept.
        if (!std::isdigit(static_cast<unsigned char>(c)) && c != '.') return false;
    }
    char* end = nullptr;
    double const d = std::strtod(v.c_str(), &end);
    // The end check refuses leftovers such as the second dot in 1.2.3. Sizes from 1 to 200 pass.
    if (end != v.c_str() + v.size() || !(d >= 1) || d > kMaxSize) return false;
    out = static_cast<float>(d);
    return true;
}

void appendCodePoint(std::string& out, unsigned long cp)
{
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        // Example: U+20AC becomes E2 82 AC, its top 4 bits in the first byte and 6 bits in each of
        // the next two.
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// The text of an entity between '&' and ';', or false when it is none.
bool entity(std::string const& name, std::string& out)
{
    // Names are matched as written, so an upper-case LT is no entity.
    static const std::map<std::string, char> named = {
        {"lt", '<'}, {"gt", '>'}, {"amp", '&'}, {"quot", '"'}, {"apos", '\''}};
    auto it = named.find(name);
    if (it != named.end()) {
        out = std::string(1, it->second);
        return true;
    }
    if (name.size() < 2 || name[0] != '#') return false;
    bool const hex = name[1] == 'x' || name[1] == 'X';
    std::string const digits = name.substr(hex ? 2 : 1);
    // Six digits cannot overflow cp, and they are enough for both the decimal and the hex form of
    // the highest code point.
    if (digits.empty() || digits.size() > 6) return false;
    unsigned long cp = 0;
    for (char c : digits) {
        // Both #65 and #x41 give the letter A.
        int const d = hex ? hexDigit(c) : (std::isdigit(static_cast<unsigned char>(c)) ? c - '0' : -1);
        if (d < 0) return false;
        cp = cp * (hex ? 16 : 10) + static_cast<unsigned long>(d);
    }
    // Characters only: no zero, no surrogates, nothing past U+10FFFF.
    if (cp == 0 || (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) return false;
    out.clear();
    appendCodePoint(out, cp);
    return true;
}

// One open tag with the full look inside it. The bottom of the stack has no tag and stands for
// unstyled text.
struct Style {
    std::string tag;
    TextSpan look;  // text unused
};

// Reads one tag's inside (between '<' and '>'), changing the style stack and the text.
bool readTag(std::string const& inside, std::vector<Style>& stack, std::string& text, std::vector<TextSpan>& spans,
             std::string& error)
{
    // Closes the collected text as a span in the style on top of the stack. It must run before the
    // stack changes, or the text would take the look of the wrong tag.
    auto flush = [&] {
        if (text.empty()) return;
        TextSpan s = stack.back().look;
        s.text = text;
        spans.push_back(s);
        text.clear();
    };
    size_t i = 0;
    while (i < inside.size() && isSpace(inside[i])) ++i;
    bool const closing = i < inside.size() && inside[i] == '/';
    if (closing) ++i;
    size_t const nameStart = i;
    while (i < inside.size() && std::isalnum(static_cast<unsigned char>(inside[i]))) ++i;
    std::string const name = lower(inside.substr(nameStart, i - nameStart));
    std::string rest = inside.substr(i);
    bool selfClosing = false;
    while (!rest.empty() && isSpace(rest.back())) rest.pop_back();
    // The closing slash is taken off here so that it is not read as an attribute below.
    if (!rest.empty() && rest.back() == '/') {
        selfClosing = true;
        rest.pop_back();
    }
    if (name != "b" && name != "font" && name != "br") {
        error = "unknown tag <" + inside + ">";
        return false;
    }
    if (name == "br") {
        if (closing || rest.find_first_not_of(" \t\r\n") != std::string::npos) {
            error = "bad <br>";
            return false;
        }
        // A line break stays inside the current span as a newline character; tokenize later turns
        // it into a break.
        text += '\n';
        return true;
    }
    if (closing) {
        // Only the innermost open tag can be closed, so b and font must nest properly. A stack of
        // one entry means that nothing is open.
        if (selfClosing || rest.find_first_not_of(" \t\r\n") != std::string::npos || stack.size() < 2 ||
            stack.back().tag != name) {
            error = "</" + name + "> closes no open <" + name + ">";
            return false;
        }
        flush();
        stack.pop_back();
        return true;
    }
    if (selfClosing) {
        error = "<" + name + "/> holds nothing";
        return false;
    }
    // The stack also holds the unstyled entry, so 32 open tags are allowed and the 33rd is
    // refused.
    if (stack.size() > kMaxDepth) {
        error = "tags nest too deep";
        return false;
    }
    // Starts from a copy of the enclosing look: a font tag with a size inside b gives text that is
    // both bold and of that size.
    Style next = stack.back();
    next.tag = name;
    if (name == "b") next.look.bold = true;
    // Attributes: name="value" or name='value'.
    size_t k = 0;
    // Each turn reads one attribute. If one is repeated, the later value wins.
    while (true) {
        while (k < rest.size() && isSpace(rest[k])) ++k;
        if (k >= rest.size()) break;
        size_t const an = k;
        while (k < rest.size() && std::isalpha(static_cast<unsigned char>(rest[k]))) ++k;
        std::string const attr = lower(rest.substr(an, k - an));
        while (k < rest.size() && isSpace(rest[k])) ++k;
        if (attr.empty() || k >= rest.size() || rest[k] != '=') {
            error = "bad attribute in <" + inside + ">";
            return false;
        }
        ++k;
        while (k < rest.size() && isSpace(rest[k])) ++k;
        if (k >= rest.size() || (rest[k] != '"' && rest[k] != '\'')) {
            error = "unquoted value in <" + inside + ">";
            return false;
        }
        char const quote = rest[k++];
        size_t const end = rest.find(quote, k);
        if (end == std::string::npos) {
            error = "unclosed value in <" + inside + ">";
            return false;
        }
        std::string const value = rest.substr(k, end - k);
        k = end + 1;
        // Stays false for an attribute that the tag does not know, which makes any attribute on b
        // an error.
        bool ok = false;
        if (name == "font" && attr == "color") {
            ok = parseColor(value, next.look.color);
            next.look.hasColor = ok;
        } else if (name == "font" && attr == "size") {
            ok = parseSize(value, next.look.size);
        }
        if (!ok) {
            error = "bad " + attr + " \"" + value + "\" in <" + name + ">";
            return false;
        }
    }
    // Reached only when the whole tag is good, so a bad attribute leaves the stack and the spans
    // as they were.
    flush();
    stack.push_back(next);
    return true;
}

// Byte length of the UTF-8 character starting with `lead` (valid text).
size_t charBytes(unsigned char lead)
{
    // Relies on valid text: a stray continuation byte would be counted as the start of a 2-byte
    // character.
    if (lead < 0x80) return 1;
    if (lead >= 0xF0) return 4;
    if (lead >= 0xE0) return 3;
    return 2;
}

// The code point at `at` (valid text).
unsigned long codePoint(std::string const& text, size_t at)
{
    unsigned char const lead = static_cast<unsigned char>(text[at]);
    size_t const n = charBytes(lead);
    if (n == 1) return lead;
    // The mask keeps the lead byte's payload: for 3 bytes 0xFF >> 4 leaves the low 4 bits, for 2
    // bytes 0xFF >> 3 leaves 5.
    unsigned long cp = lead & (0xFF >> (n + 1));
    for (size_t k = 1; k < n && at + k < text.size(); ++k) {
        cp = (cp << 6) | (static_cast<unsigned char>(text[at + k]) & 0x3F);
    }
    return cp;
}

// CJK and similar scripts break between any two characters.
bool breaksAnywhere(std::string const& text, size_t at)
{
    unsigned long const cp = codePoint(text, at);
    // The first range also holds U+3000, so the wide space becomes a word of its own and is not
    // dropped at the end of a line as ordinary spaces are.
    return (cp >= 0x2E80 && cp <= 0x9FFF) || (cp >= 0xAC00 && cp <= 0xD7AF) || (cp >= 0xF900 && cp <= 0xFAFF) ||
           (cp >= 0xFF00 && cp <= 0xFFEF) || (cp >= 0x20000 && cp <= 0x2FFFF);
}

// A piece of text that wrapping moves as a whole. span is an index into the spans it was cut from,
// and a Break has no text.
struct Token {
    enum Kind { Word, Space, Break } kind;
    size_t span;
    std::string text;
};

// Splits spans into words, stretches of spaces and breaks; a CJK character is a word by itself, so
// "Hi" and a space before two such characters give four tokens. A token does not cross spans, so a
// word whose halves are styled differently becomes two tokens, and a line may wrap between them.
std::vector<Token> tokenize(std::vector<TextSpan> const& spans)
{
    std::vector<Token> out;
    for (size_t s = 0; s < spans.size(); ++s) {
        std::string const& t = spans[s].text;
        size_t i = 0;
        while (i < t.size()) {
            char const c = t[i];
            if (c == '\n') {
                out.push_back(Token{Token::Break, s, ""});
                ++i;
            } else if (c == ' ' || c == '\t' || c == '\r') {
                size_t j = i;
                while (j < t.size() && (t[j] == ' ' || t[j] == '\t' || t[j] == '\r')) ++j;
                // Tabs and carriage returns are laid out as one space each.
                out.push_back(Token{Token::Space, s, std::string(j - i, ' ')});
                i = j;
            } else if (breaksAnywhere(t, i)) {
                size_t const n = charBytes(static_cast<unsigned char>(c));
                out.push_back(Token{Token::Word, s, t.substr(i, n)});
                i += n;
            } else {
                size_t j = i;
                while (j < t.size() && t[j] != '\n' && t[j] != ' ' && t[j] != '\t' && t[j] != '\r' &&
                       !breaksAnywhere(t, j)) {
                    // Steps by whole characters, so that breaksAnywhere looks at lead bytes and
                    // not at the middle of a character.
                    j += charBytes(static_cast<unsigned char>(t[j]));
                }
                out.push_back(Token{Token::Word, s, t.substr(i, j - i)});
                i = j;
            }
        }
    }
    return out;
}

}  // namespace

// On success the spans hold the styled text in order. On the first error the spans found so far
// are dropped and the whole source is kept as one plain span with its tags visible, so the reader
// still sees the text; error, if given, gets the reason.
bool parseMarkup(std::string const& markup, std::vector<TextSpan>& spans, std::string* error)
{
    // The character functions further on trust lead bytes, so the text is made valid before
    // anything else.
    std::string const source = validUtf8(markup);
    spans.clear();
    std::vector<Style> stack(1);
    std::string text;
    std::string why;
    bool ok = true;
    size_t i = 0;
    while (ok && i < source.size()) {
        char const c = source[i];
        if (c == '<') {
            // The first closing bracket ends the tag, even when it stands inside a quoted value.
            size_t const close = source.find('>', i + 1);
            if (close == std::string::npos) {
                why = "a '<' without its '>'";
                ok = false;
                break;
            }
            ok = readTag(source.substr(i + 1, close - i - 1), stack, text, spans, why);
            i = close + 1;
        } else if (c == '&') {
            size_t const semi = source.find(';', i + 1);
            std::string decoded;
            // At most 9 bytes from the ampersand to the semicolon, the length of the longest form,
            // &#x10FFFF;. The decoded text is appended without being read again, so an escaped
            // bracket cannot open a tag, and an ampersand that starts no entity stays as it is.
            if (semi != std::string::npos && semi - i <= 9 && entity(source.substr(i + 1, semi - i - 1), decoded)) {
                text += decoded;
                i = semi + 1;
            } else {
                text += '&';
                ++i;
            }
        } else {
            text += c;
            ++i;
        }
    }
    // The bottom entry is no tag; more than that means a tag is still open.
    if (ok && stack.size() > 1) {
        why = "<" + stack.back().tag + "> is never closed";
        ok = false;
    }
    if (!ok) {
        spans.clear();
        if (!source.empty()) {
            TextSpan plain;
            plain.text = source;
            spans.push_back(plain);
        }
        if (error) *error = why;
        return false;
    }
    // Text after the last tag has had no style change to cut it off, so it becomes the last span
    // here.
    if (!text.empty()) {
        TextSpan s = stack.back().look;
        s.text = text;
        spans.push_back(s);
    }
    return true;
}

// ---- the label

RichTextLabel::RichTextLabel()
{
    setUserInteractionEnabled(false);
}

RichTextLabel* RichTextLabel::create(Rect const& frame, std::string const& markup)
{
    auto* l = new RichTextLabel();
    l->setFrame(frame);
    l->setText(markup);
    l->autorelease();
    return l;
}

RichTextLabel::~RichTextLabel()
{
    for (Label* l : m_labels) l->release();
}

void RichTextLabel::describe(ViewDescription& out) const
{
    View::describe(out);
    out.hasText = true;
    out.text = plainText();
}

void RichTextLabel::setText(std::string const& markup)
{
    // Markup that left no spans is parsed again even when unchanged.
    if (markup == m_markup && !m_spans.empty()) return;
    m_markup = markup;
    m_valid = parseMarkup(markup, m_spans);
    changed();
    setNeedsLayout();
}

std::string RichTextLabel::plainText() const
{
    std::string out;
    // Tags are gone and entities decoded here, and a br is a newline; for markup that failed to
    // parse this is the whole source.
    for (TextSpan const& s : m_spans) out += s.text;
    return out;
}

void RichTextLabel::setFont(Font const& font)
{
    // Written as a negated comparison so that NaN is refused too. A refused font leaves the old
    // one in place.
    if (font == m_font || !std::isfinite(font.size) || !(font.size > 0)) return;
    m_font = font;
    changed();
    setNeedsLayout();
}

void RichTextLabel::setTextColor(Color const& color)
{
    if (color == m_textColor) return;
    m_textColor = color;
    changed();
    setNeedsLayout();
}

// Works in two passes: the first puts tokens on lines and wraps them, the second joins
// neighbouring pieces of one span into runs and gives them frames. A width that is zero, negative
// or not finite means no wrapping, and lines then end only at breaks.
std::vector<RichTextLabel::Run> RichTextLabel::layoutRuns(float width) const
{
    bool const wraps = std::isfinite(width) && width > 0;
    auto fontOf = [&](size_t span) {
        TextSpan const& s = m_spans[span];
        Font f = s.bold ? Font::bold(m_font.size) : m_font;
        // A size of 0 means that no tag set one.
        if (s.size > 0) f = f.withSize(s.size);
        return f;
    };
    // Wrapping measures the same texts several times over, first to test whether they fit and then
    // to place them, so widths are remembered per span and text.
    std::map<std::pair<size_t, std::string>, float> widths;
    auto measure = [&](size_t span, std::string const& text) {
        auto key = std::make_pair(span, text);
        auto it = widths.find(key);
        if (it != widths.end()) return it->second;
        float const w = penAdvance(text, fontOf(span));
        widths.emplace(key, w);
        return w;
    };

    // Lines of pieces (a token or part of one); a line's last run is measured as it will be drawn.
    struct Piece {
        size_t span;
        std::string text;
        bool space;
    };
    size_t const none = static_cast<size_t>(-1);
    std::vector<std::vector<Piece>> lines(1);
    std::vector<size_t> lineSpan(1, 0);  // for the height of an empty line
    float x = 0;
    // The run now being built: its span, where it starts, and its text so far. It is measured as
    // one string, because joined text can be narrower or wider than the sum of its parts.
    size_t runSpan = none;
    float runX = 0;
    std::string runText;
    // Where the line would end with this text added; changes nothing, so it can be used to try a
    // fit.
    auto endWith = [&](size_t span, std::string const& text) {
        return span == runSpan ? runX + measure(span, runText + text) : x + measure(span, text);
    };
    auto append = [&](size_t span, std::string const& text, bool space) {
        if (span != runSpan) {
            runSpan = span;
            runX = x;
            runText.clear();
        }
        runText += text;
        // Counted from the start of the run and not added to the old x, so that the pen stays
        // equal to the width of the joined text.
        x = runX + measure(span, runText);
        lines.back().push_back(Piece{span, text, space});
    };
    auto newLine = [&](size_t span) {
        // Spaces at the end of a wrapped line take no room.
        while (!lines.back().empty() && lines.back().back().space) lines.back().pop_back();
        lines.emplace_back();
        lineSpan.push_back(span);
        x = 0;
        // Without this the next word of the same span would be measured as a continuation of the
        // line above.
        runSpan = none;
        runText.clear();
    };
    for (Token const& t : tokenize(m_spans)) {
        if (t.kind == Token::Break) {
            newLine(t.span);
            continue;
        }
        // The first token of a line decides the font that gives the line its height should it end
        // up empty.
        if (lines.back().empty()) lineSpan.back() = t.span;
        // A line after an explicit break is treated like a wrapped one here; leading spaces stay
        // on the first line, or when nothing wraps.
        if (t.kind == Token::Space) {
            // A wrapped line does not start with a space.
            if (!(lines.back().empty() && lines.size() > 1 && wraps)) append(t.span, t.text, true);
            continue;
        }
        bool const hasText =
            std::any_of(lines.back().begin(), lines.back().end(), [](Piece const& p) { return !p.space; });
        // With a width of 100 and the pen at 80, a word of 30 would end at 110. It moves to a new
        // line, but only if this one has a word already, as a fresh line would otherwise offer no
        // more room.
        if (wraps && endWith(t.span, t.text) > width) {
            if (hasText) {
                newLine(t.span);
            } else if (!lines.back().empty()) {
                // Spaces that leave no room for the word at the start of the text go.
                lines.back().clear();
                x = 0;
                runSpan = none;
                runText.clear();
            }
        }
        // Measured again, because the steps above may have moved the pen back to 0.
        if (!wraps || endWith(t.span, t.text) <= width) {
            append(t.span, t.text, false);
            continue;
        }
        // Longer than a line: as many characters as fit, at least one per line.
        std::string rest = t.text;
        while (!rest.empty()) {
            // Taking the first character without a test makes sure that the loop ends, even when
            // the width is smaller than one character.
            size_t take = charBytes(static_cast<unsigned char>(rest[0]));
            while (take < rest.size()) {
                size_t const n = charBytes(static_cast<unsigned char>(rest[take]));
                // With a width of 50 and characters 20 wide, five characters are split into 2, 2
                // and 1. The last part leaves its line open, so the next token can follow it.
                if (endWith(t.span, rest.substr(0, take + n)) > width) break;
                take += n;
            }
            append(t.span, rest.substr(0, take), false);
            rest.erase(0, take);
            if (!rest.empty()) newLine(t.span);
        }
    }
    if (wraps) {
        while (!lines.back().empty() && lines.back().back().space) lines.back().pop_back();
    }

    // Runs: the pieces of one span on one line together, placed by their measured widths;
    // the runs of a line share their bottom.
    std::vector<Run> runs;
    float top = 0;
    for (size_t l = 0; l < lines.size(); ++l) {
        std::vector<std::pair<size_t, Run>> line;
        for (Piece const& p : lines[l]) {
            // Words and the spaces between them become one label again, as long as they share a
            // span.
            if (!line.empty() && line.back().first == p.span) {
                line.back().second.text += p.text;
                continue;
            }
            Run r;
            r.text = p.text;
            r.font = fontOf(p.span);
            r.color = m_spans[p.span].hasColor ? m_spans[p.span].color : m_textColor;
            r.line = static_cast<int>(l);
            line.emplace_back(p.span, r);
        }
        float height = 0;
        // An empty line has no run to measure, so sample letters in the font of its span give it a
        // height; two breaks in a row thus leave a visible gap.
        if (line.empty() && !m_spans.empty()) height = measureText("Ag", fontOf(lineSpan[l]), 0).height;
        float left = 0;
        for (auto& pr : line) {
            Run& r = pr.second;
            r.frame.size = Size(penAdvance(r.text, r.font), measureText(r.text, r.font, 0).height);
            r.frame.origin.x = left;
            left += r.frame.size.width;
            // The sample letters set a least height for each run's font.
            height = std::max(height, std::max(r.frame.size.height, measureText("Ag", r.font, 0).height));
        }
        for (auto& pr : line) {
            Run& r = pr.second;
            // In a line that starts at 40 and is 24 high, a run 16 high is placed at 40 + 24 - 16
            // = 48.
            r.frame.origin.y = top + height - r.frame.size.height;
            if (!r.text.empty()) runs.push_back(r);
        }
        top += height;
    }
    return runs;
}

Size RichTextLabel::sizeThatFits(Size size) const
{
    Size out;
    // The size comes from the far edges of the runs. Empty lines between them count, since they
    // push the later runs down.
    for (Run const& r : layoutRuns(size.width)) {
        out.width = std::max(out.width, r.frame.maxX());
        out.height = std::max(out.height, r.frame.maxY());
    }
    return out;
}

void RichTextLabel::clearRuns()
{
    for (Label* l : m_labels) {
        // Leaving the superview gives up the view's reference, and the release gives up the one
        // held by m_labels.
        l->removeFromSuperview();
        l->release();
    }
    m_labels.clear();
}

void RichTextLabel::layoutSubviews()
{
    float const width = bounds().size.width;
    // The key gathers the values that the runs are made from, so a layout with nothing changed
    // keeps the labels it has. A new property that alters the runs must be added to it, or a
    // change of it would not show. The height is left out because layoutRuns does not use it.
    std::ostringstream key;
    key << m_markup << '\x1f' << m_font.family << m_font.name << ' ' << m_font.size << ' ' << width << ' '
        << m_textColor.r << m_textColor.g << m_textColor.b << m_textColor.a;
    if (key.str() == m_shownKey) return;
    m_shownKey = key.str();
    // The old labels go before the new ones are made, or both sets would be drawn over each other.
    clearRuns();
    for (Run const& r : layoutRuns(width)) {
        Label* l = Label::create(r.frame, r.text);
        l->setFont(r.font);
        l->setTextColor(r.color);
        // Held by m_labels until clearRuns or the destructor lets go.
        l->retain();
        addSubview(l);
        m_labels.push_back(l);
    }
}

}  // namespace vk
