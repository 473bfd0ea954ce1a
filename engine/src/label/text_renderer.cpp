/*
 * Renders UTF-8 text into white RGBA bitmaps and answers size and caret questions from the same
 * layout. A request locks the shared FontStore, resolves its font name to a FreeType face, and
 * lets a Layouter split the decoded text into lines of glyphs, which LaidOut then places in the
 * requested box. FontStore owns the faces and remembers lookups, misses included, until
 * purgeFonts(). Its mutex must be held while faces are in use, because their pixel size and glyph
 * slot are shared by all texts.
 */
#include "label/text_renderer.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_SYNTHESIS_H
#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <utility>

#include "CCCommon.h"
#include "CCFileUtils.h"
#include "CCImage.h"

namespace cocos2d {
namespace text {

namespace {

// Used for requested sizes below 1; sizes above kMaxFontSize are refused by layoutText().
const int kDefaultFontSize = 12;
const int kMaxFontSize = 2048;
const size_t kMaxCharCacheEntries = 4096;
const char* const kSubstituteFontName = "MarkerFelt-Wide";
// Used only when fontconfig cannot name a system font.
const char* const kSystemFontFallbackPaths[] = {
    "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
    "/usr/share/fonts/TTF/DejaVuSans.ttf",
    "/usr/share/fonts/dejavu/DejaVuSans.ttf",
    "/usr/share/fonts/truetype/liberation/LiberationSans-Regular.ttf",
};
// The order matters: a character missing from the main font is looked for in these languages'
// fonts from first to last.
const char* const kFallbackLanguages[] = {"zh-cn", "zh-tw", "ja", "ko"};

// Names a face by its file and its index within that file, as a collection holds several. An empty
// file name means no font.
struct FontFile {
    std::string file;
    int index = 0;
    bool valid() const { return !file.empty(); }
};

// Folds ASCII letters only; other bytes must be equal.
bool equalsIgnoreCase(const char* a, const char* b)
{
    for (; *a && *b; ++a, ++b) {
        char ca = *a >= 'A' && *a <= 'Z' ? static_cast<char>(*a - 'A' + 'a') : *a;
        char cb = *b >= 'A' && *b <= 'Z' ? static_cast<char>(*b - 'A' + 'a') : *b;
        if (ca != cb) return false;
    }
    // True only if both strings ended together, so "Arial" does not equal "Arial Bold".
    return *a == *b;
}

bool patternFile(FcPattern* pattern, FontFile& out)
{
    FcChar8* file = nullptr;
    if (FcPatternGetString(pattern, FC_FILE, 0, &file) != FcResultMatch || !file) return false;
    int index = 0;
    FcPatternGetInteger(pattern, FC_INDEX, 0, &index);
    // Copied because the string belongs to the pattern, which the callers destroy soon after.
    out.file = reinterpret_cast<const char*>(file);
    out.index = index;
    return true;
}

// A pattern can hold several values for one property, such as a family name in several languages,
// so they are tried by index until none is left.
bool patternHasValue(FcPattern* pattern, const char* object, const char* name)
{
    FcChar8* value = nullptr;
    for (int i = 0; FcPatternGetString(pattern, object, i, &value) == FcResultMatch; ++i) {
        if (value && equalsIgnoreCase(reinterpret_cast<const char*>(value), name)) return true;
    }
    return false;
}

// The best match for a pattern after the configuration's substitutions (caller destroys).
FcPattern* matchPattern(FcPattern* pattern)
{
    // Fontconfig expects both substitutions on a pattern before it is matched.
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    return FcFontMatch(nullptr, pattern, &result);
}

// An installed font whose family, full or PostScript name is exactly `name`.
bool findSystemFontByName(const char* name, FontFile& out)
{
    {
        FcPattern* pattern = FcPatternCreate();
        FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(name));
        FcPattern* match = matchPattern(pattern);
        FcPatternDestroy(pattern);
        bool found = false;
        if (match) {
            // Fontconfig returns its closest font even when the family is not installed, so the
            // match counts only if it really carries the name.
            found = patternHasValue(match, FC_FAMILY, name) && patternFile(match, out);
            FcPatternDestroy(match);
        }
        if (found) return true;
    }
    for (const char* object : {FC_FULLNAME, FC_POSTSCRIPT_NAME}) {
        FcPattern* pattern = FcPatternCreate();
        FcPatternAddString(pattern, object, reinterpret_cast<const FcChar8*>(name));
        // The listed patterns contain just the properties asked for here; the file, the index and
        // the name are read from them below.
        FcObjectSet* objects = FcObjectSetBuild(FC_FILE, FC_INDEX, object, nullptr);
        FcFontSet* set = FcFontList(nullptr, pattern, objects);
        FcObjectSetDestroy(objects);
        FcPatternDestroy(pattern);
        if (!set) continue;
        // Several files may carry the name: take the first by path, so runs agree.
        std::vector<FontFile> candidates;
        for (int i = 0; i < set->nfont; ++i) {
            FontFile font;
            if (patternHasValue(set->fonts[i], object, name) && patternFile(set->fonts[i], font)) {
                candidates.push_back(font);
            }
        }
        FcFontSetDestroy(set);
        if (!candidates.empty()) {
            std::sort(candidates.begin(), candidates.end(), [](const FontFile& a, const FontFile& b) {
                return a.file != b.file ? a.file < b.file : a.index < b.index;
            });
            out = candidates.front();
            return true;
        }
    }
    return false;
}

bool findDefaultSystemFont(FontFile& out)
{
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>("sans-serif"));
    FcPattern* match = matchPattern(pattern);
    FcPatternDestroy(pattern);
    bool found = false;
    if (match) {
        found = patternFile(match, out);
        FcPatternDestroy(match);
    }
    return found;
}

// Asks for a sans-serif font that covers the language. The match is only the closest font, so its
// language set is checked, and a language without a fitting font yields false.
bool findFontForLanguage(const char* lang, FontFile& out)
{
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>("sans-serif"));
    FcLangSet* langs = FcLangSetCreate();
    FcLangSetAdd(langs, reinterpret_cast<const FcChar8*>(lang));
    FcPatternAddLangSet(pattern, FC_LANG, langs);
    FcLangSetDestroy(langs);
    FcPattern* match = matchPattern(pattern);
    FcPatternDestroy(pattern);
    bool found = false;
    if (match) {
        FcLangSet* has = nullptr;
        if (FcPatternGetLangSet(match, FC_LANG, 0, &has) == FcResultMatch && has &&
            FcLangSetHasLang(has, reinterpret_cast<const FcChar8*>(lang)) == FcLangEqual) {
            found = patternFile(match, out);
        }
        FcPatternDestroy(match);
    }
    return found;
}

bool findFontForChar(char32_t cp, FontFile& out)
{
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>("sans-serif"));
    FcCharSet* chars = FcCharSetCreate();
    FcCharSetAddChar(chars, static_cast<FcChar32>(cp));
    FcPatternAddCharSet(pattern, FC_CHARSET, chars);
    FcCharSetDestroy(chars);
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    // Sorted by closeness to the pattern, without trimming fonts that add no coverage. The closest
    // one may still lack the character, so the list is walked until a font has it.
    FcFontSet* set = FcFontSort(nullptr, pattern, FcFalse, nullptr, &result);
    FcPatternDestroy(pattern);
    bool found = false;
    if (set) {
        for (int i = 0; i < set->nfont && !found; ++i) {
            FcCharSet* has = nullptr;
            if (FcPatternGetCharSet(set->fonts[i], FC_CHARSET, 0, &has) == FcResultMatch && has &&
                FcCharSetHasChar(has, static_cast<FcChar32>(cp))) {
                found = patternFile(set->fonts[i], out);
            }
        }
        FcFontSetDestroy(set);
    }
    return found;
}

// Loaded faces and name lookups; everything under one mutex.
class FontStore {
public:
    // The methods of the store do not lock; the caller holds mutex() from ready() until it is done
    // with the faces. The mutex is not recursive, so code that holds it must not call a function
    // that locks it again.
    static FontStore& instance()
    {
        static FontStore store;
        return store;
    }

    std::mutex& mutex() { return m_mutex; }

    // Must succeed before the other methods are used, as face() needs the library. FreeType is
    // required, while fontconfig is optional and tried once: without it the name, language and
    // character lookups find nothing and the fixed paths remain.
    bool ready()
    {
        if (!m_library && FT_Init_FreeType(&m_library) != 0) {
            m_library = nullptr;
            CCLog("Text: FreeType cannot start");
            return false;
        }
        if (!m_fcTried) {
            m_fcTried = true;
            m_fcReady = FcInit() == FcTrue;
            if (!m_fcReady) CCLog("Text: fontconfig cannot start; using the built-in font paths");
        }
        return true;
    }

    // Opens a font once and keeps it under a key such as "a.ttc#1". The store owns the returned
    // face, so callers must not close it, and purge() ends its life.
    FT_Face face(const FontFile& font)
    {
        if (!font.valid()) return nullptr;
        const std::string key = font.file + "#" + std::to_string(font.index);
        auto it = m_faces.find(key);
        if (it != m_faces.end()) return it->second;
        FT_Face face = nullptr;
        if (FT_New_Face(m_library, font.file.c_str(), font.index, &face) != 0) {
            face = nullptr;
            // Logged once per font, as the null stored below answers later requests.
            CCLog("Text: cannot load font %s", font.file.c_str());
        } else if (!FT_IS_SCALABLE(face)) {
            FT_Done_Face(face);
            face = nullptr;
            CCLog("Text: font %s has no outlines", font.file.c_str());
        }
        m_faces[key] = face;  // failures are remembered too
        return face;
    }

    bool systemFontNamed(const std::string& name, FontFile& out)
    {
        auto it = m_systemNames.find(name);
        if (it == m_systemNames.end()) {
            // Stays empty if the name is not found, and is stored that way, so an unknown name
            // costs one search.
            FontFile font;
            if (m_fcReady && !name.empty()) findSystemFontByName(name.c_str(), font);
            it = m_systemNames.emplace(name, font).first;
        }
        out = it->second;
        return out.valid();
    }

    // Chooses the last-resort font once. The fixed paths are tried when fontconfig is absent,
    // finds nothing, or names a font that FreeType cannot load.
    bool defaultSystemFont(FontFile& out)
    {
        if (!m_systemFontTried) {
            m_systemFontTried = true;
            if (!(m_fcReady && findDefaultSystemFont(m_systemFont) && face(m_systemFont))) {
                m_systemFont = FontFile();
                for (const char* path : kSystemFontFallbackPaths) {
                    FontFile font{path, 0};
                    if (CCFileUtils::fileExists(path) && face(font)) {
                        m_systemFont = font;
                        break;
                    }
                }
            }
            if (!m_systemFont.valid()) CCLog("Text: no system font found");
        }
        out = m_systemFont;
        return out.valid();
    }

    const std::vector<FT_Face>& languageFallbacks()
    {
        if (!m_fallbacksTried) {
            m_fallbacksTried = true;
            std::set<std::string> seen;
            for (const char* lang : kFallbackLanguages) {
                FontFile font;
                if (!m_fcReady || !findFontForLanguage(lang, font)) continue;
                // One font may serve several languages; it is kept once, at the place of the
                // first.
                if (!seen.insert(font.file + "#" + std::to_string(font.index)).second) continue;
                if (FT_Face f = face(font)) m_fallbacks.push_back(f);
            }
        }
        return m_fallbacks;
    }

    // Looks for a face for one character that neither the main font nor the language fonts have.
    // The answer is remembered even when it is null, so a missing character is not searched for
    // again each time it appears.
    FT_Face charFallback(char32_t cp)
    {
        auto it = m_charFaces.find(cp);
        if (it != m_charFaces.end()) return it->second;
        // A plain way to bound the map: it starts afresh when full. The faces stay open in
        // m_faces, which owns them.
        if (m_charFaces.size() >= kMaxCharCacheEntries) m_charFaces.clear();
        FontFile font;
        FT_Face f = nullptr;
        if (m_fcReady && findFontForChar(cp, font)) {
            f = face(font);
            // Glyph index 0 means the face has no glyph for the character, whatever fontconfig
            // reported.
            if (f && FT_Get_Char_Index(f, cp) == 0) f = nullptr;
        }
        m_charFaces[cp] = f;
        return f;
    }

    // Closes the faces and forgets the lookups. m_fallbacks and m_charFaces hold the same pointers
    // as m_faces, so they have to be emptied with it. The library and fontconfig stay started, and
    // the next request fills the store again.
    void purge()
    {
        for (auto& kv : m_faces) {
            if (kv.second) FT_Done_Face(kv.second);
        }
        m_faces.clear();
        m_systemNames.clear();
        m_systemFontTried = false;
        m_systemFont = FontFile();
        m_fallbacksTried = false;
        m_fallbacks.clear();
        m_charFaces.clear();
    }

private:
    FontStore() = default;
    ~FontStore()
    {
        // The faces belong to the library, so they are closed before it.
        purge();
        if (m_library) FT_Done_FreeType(m_library);
        // Frees fontconfig's own caches, so leak checks at exit stay quiet.
        if (m_fcReady) FcFini();
    }

    std::mutex m_mutex;
    FT_Library m_library = nullptr;
    bool m_fcTried = false;
    bool m_fcReady = false;
    std::map<std::string, FT_Face> m_faces;
    std::map<std::string, FontFile> m_systemNames;
    bool m_systemFontTried = false;
    FontFile m_systemFont;
    bool m_fallbacksTried = false;
    std::vector<FT_Face> m_fallbacks;
    std::map<char32_t, FT_Face> m_charFaces;
};

// A bundle TrueType file for the name, or an empty string.
std::string bundleFontPath(const std::string& name)
{
    if (name.empty()) return std::string();
    std::string path = CCFileUtils::fullPathFromRelativePath(name.c_str());
    if (CCFileUtils::fileExists(path)) return path;
    // A name without a dot gets a second try with the extension: "Title" is looked up as "Title",
    // then as "Title.ttf", while "Title.otf" is tried only as it stands.
    if (name.find('.') == std::string::npos) {
        path = CCFileUtils::fullPathFromRelativePath((name + ".ttf").c_str());
        if (CCFileUtils::fileExists(path)) return path;
    }
    return std::string();
}

// The face used for layout and drawing, together with the description that resolveFont() hands
// out. The bundle flag in font also decides whether the bitmap is padded.
struct Primary {
    FT_Face face = nullptr;
    ResolvedFont font;
};

// System font of that name; else a bundle file; else the substitute name; else the system font.
bool resolveLocked(FontStore& store, const char* fontName, Primary& out)
{
    const std::string name = fontName ? fontName : "";
    FontFile font;
    if (store.systemFontNamed(name, font)) {
        if (FT_Face f = store.face(font)) {
            out.face = f;
            out.font = ResolvedFont{font.file, font.index, false};
            return true;
        }
    }
    const std::string bundle = bundleFontPath(name);
    if (!bundle.empty()) {
        FontFile b{bundle, 0};
        if (FT_Face f = store.face(b)) {
            out.face = f;
            out.font = ResolvedFont{bundle, 0, true};
            return true;
        }
    }
    if (store.systemFontNamed(kSubstituteFontName, font)) {
        if (FT_Face f = store.face(font)) {
            out.face = f;
            out.font = ResolvedFont{font.file, font.index, false};
            return true;
        }
    }
    if (store.defaultSystemFont(font)) {
        if (FT_Face f = store.face(font)) {
            out.face = f;
            out.font = ResolvedFont{font.file, font.index, false};
            return true;
        }
    }
    return false;
}

// UTF-8 to code points; malformed bytes become U+FFFD.
std::vector<char32_t> decodeUtf8(const char* s)
{
    std::vector<char32_t> out;
    const unsigned char* p = reinterpret_cast<const unsigned char*>(s);
    while (*p) {
        unsigned char c = *p;
        int extra = 0;
        char32_t cp = 0;
        if (c < 0x80) {
            cp = c;
        } else if ((c & 0xE0) == 0xC0) {
            cp = c & 0x1F;
            extra = 1;
        } else if ((c & 0xF0) == 0xE0) {
            cp = c & 0x0F;
            extra = 2;
        } else if ((c & 0xF8) == 0xF0) {
            cp = c & 0x07;
            extra = 3;
        } else {
            // A byte that cannot start a sequence is replaced on its own, and reading goes on with
            // the next one.
            out.push_back(0xFFFD);
            ++p;
            continue;
        }
        ++p;
        bool ok = true;
        for (int i = 0; i < extra; ++i) {
            // The byte that breaks a sequence is not consumed, so E4 41 gives U+FFFD and then "A".
            // The closing zero fails this test too, which keeps the loop inside the string.
            if ((*p & 0xC0) != 0x80) {
                ok = false;
                break;
            }
            cp = (cp << 6) | (*p & 0x3F);
            ++p;
        }
        // Surrogates and values above the Unicode range are replaced as well.
        if (!ok || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = 0xFFFD;
        out.push_back(cp);
    }
    return out;
}

// Spaces allow a line break and are dropped at a line's end. A no-break space is not among them,
// so it keeps its width and its neighbours. Line feeds are handled in layout().
bool isSpace(char32_t cp)
{
    return cp == ' ' || cp == '\t' || cp == 0x3000;
}

// Scripts written without spaces: a line may break before or after any of these.
bool isBreakAnywhere(char32_t cp)
{
    return (cp >= 0x2E80 && cp <= 0x9FFF) || (cp >= 0xAC00 && cp <= 0xD7AF) || (cp >= 0xF900 && cp <= 0xFAFF) ||
           (cp >= 0xFF00 && cp <= 0xFFEF) || (cp >= 0x20000 && cp <= 0x3FFFF);
}

// One placed character. The face is borrowed from the store, and the advance is in whole pixels.
// cp keeps the original character, so a tab is still a tab here though it is drawn as a space.
struct Glyph {
    FT_Face face;
    FT_UInt index;
    int advance;
    char32_t cp;
    bool embolden;      // a regular fallback face standing in for a bold font
    size_t source = 0;  // the code point's place in the text
};

struct Line {
    std::vector<Glyph> glyphs;
    int width = 0;     // without trailing spaces
    size_t first = 0;  // the place in the text where the line starts
};

// Used for measuring and for drawing alike, so the drawn glyphs fit the advances the layout
// counted with.
const FT_Int32 kLoadFlags = FT_LOAD_NO_BITMAP | FT_LOAD_TARGET_NORMAL;

bool isBold(FT_Face face)
{
    return (face->style_flags & FT_STYLE_FLAG_BOLD) != 0;
}

// Loads the glyph's outline, thickened when it stands in for a bold face.
bool loadGlyph(FT_Face face, FT_UInt index, bool embolden)
{
    if (FT_Load_Glyph(face, index, kLoadFlags) != 0) return false;
    if (embolden && face->glyph->format == FT_GLYPH_FORMAT_OUTLINE) FT_GlyphSlot_Embolden(face->glyph);
    return true;
}

// Lays out one text at one pixel size. Line height and ascender come from the primary face alone,
// so lines stay evenly spaced even where fallback faces supply characters.
class Layouter {
public:
    Layouter(FontStore& store, FT_Face primary, int pixelSize) : m_store(store), m_primary(primary), m_size(pixelSize)
    {
        useFace(primary);
    }

    int lineHeight() const { return m_lineHeight; }
    int ascender() const { return m_ascender; }

    // Sets a face's size once per Layouter. Faces are shared and keep the size of the last text
    // that used them, so a new Layouter starts with none marked, and its sizes stay valid only
    // while the store is locked.
    bool setSize(FT_Face face)
    {
        if (m_sized.count(face)) return true;
        if (FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(m_size)) != 0) return false;
        m_sized.insert(face);
        return true;
    }

    // Finds the face and glyph for a character: the primary face, then the language fonts, then a
    // search for that one character. If none has it, index 0 of the primary face remains, its
    // missing-glyph sign.
    Glyph glyph(char32_t cp)
    {
        const char32_t shown = cp == '\t' ? U' ' : cp;
        FT_Face face = m_primary;
        FT_UInt index = FT_Get_Char_Index(m_primary, shown);
        // Control characters are not searched for in other fonts.
        if (index == 0 && shown >= 0x20) {
            for (FT_Face f : m_store.languageFallbacks()) {
                if (f != m_primary && (index = FT_Get_Char_Index(f, shown)) != 0) {
                    face = f;
                    break;
                }
            }
            if (index == 0) {
                if (FT_Face f = m_store.charFallback(shown)) {
                    face = f;
                    index = FT_Get_Char_Index(f, shown);
                }
            }
        }
        // A fallback face that cannot take the size is given up in favour of the primary one.
        if (!setSize(face)) {
            face = m_primary;
            index = FT_Get_Char_Index(m_primary, shown);
        }
        // A bold text keeps its weight in characters only a regular fallback face has.
        const bool embolden = face != m_primary && isBold(m_primary) && !isBold(face);
        // The embolden flag need not be part of the key, as it follows from the face for a given
        // primary.
        const auto key = std::make_pair(face, index);
        auto it = m_advances.find(key);
        int advance = 0;
        if (it != m_advances.end()) {
            advance = it->second;
        } else {
            // FreeType counts in 64ths of a pixel; adding 32 rounds to the nearest: 672, or 10.5
            // pixels, gives 704 >> 6 = 11. A glyph that fails to load takes no width.
            if (loadGlyph(face, index, embolden)) advance = static_cast<int>((face->glyph->advance.x + 32) >> 6);
            m_advances[key] = advance;
        }
        return Glyph{face, index, advance, cp, embolden};
    }

    // Breaks the text at line feeds and, when wrapWidth is above zero, where a line grows too
    // wide. An empty text gives no lines, while "a\n" gives two, the second one empty.
    std::vector<Line> layout(const std::vector<char32_t>& text, int wrapWidth)
    {
        std::vector<Line> lines;
        if (text.empty()) return lines;
        Line cur;
        for (size_t i = 0; i < text.size(); ++i) {
            const char32_t cp = text[i];
            if (cp == '\n') {
                finish(cur);
                lines.push_back(std::move(cur));
                cur = Line();
                cur.first = i + 1;
                continue;
            }
            // Makes a carriage return and line feed pair break once. The skipped character still
            // counts in the indices.
            if (cp == '\r') continue;
            cur.glyphs.push_back(glyph(cp));
            cur.glyphs.back().source = i;
            // A space cannot make a line too wide, since trailing spaces are not counted, so
            // wrapping waits for the next visible character.
            if (wrapWidth <= 0 || isSpace(cp)) continue;
            // With a width of 50 and advances of 10, "aaa bbb" overflows at its sixth character:
            // the break falls after the space, "aaa" is finished at width 30, and "bb" goes on as
            // a line that starts at index 4. The loop repeats because the rest may be too wide
            // itself, and a single glyph is accepted whatever its width.
            while (visibleWidth(cur) > wrapWidth && cur.glyphs.size() > 1) {
                size_t k = breakPosition(cur);
                Line rest;
                rest.glyphs.assign(cur.glyphs.begin() + static_cast<long>(k), cur.glyphs.end());
                cur.glyphs.resize(k);
                while (!rest.glyphs.empty() && isSpace(rest.glyphs.front().cp)) {
                    rest.glyphs.erase(rest.glyphs.begin());
                }
                rest.first = rest.glyphs.empty() ? i + 1 : rest.glyphs.front().source;
                finish(cur);
                lines.push_back(std::move(cur));
                cur = std::move(rest);
            }
        }
        finish(cur);
        lines.push_back(std::move(cur));
        return lines;
    }

private:
    void useFace(FT_Face face)
    {
        // The metrics read below are those of the size set last, so the size comes first.
        setSize(face);
        const FT_Size_Metrics& m = face->size->metrics;
        // Adding 63 rounds up: 784, or 12.25 pixels, gives 13. FreeType's descender is negative
        // below the baseline, hence the sign change in the next step.
        m_ascender = static_cast<int>((m.ascender + 63) >> 6);
        const int descender = static_cast<int>((-m.descender + 63) >> 6);
        // Some fonts state a height smaller than ascender plus descender; the larger value keeps
        // lines from running into each other.
        m_lineHeight = std::max(static_cast<int>((m.height + 63) >> 6), m_ascender + descender);
        if (m_lineHeight <= 0) m_lineHeight = m_size;
    }

    // The run of spaces restarts at each visible glyph, so only those at the end are subtracted:
    // "ab" and two spaces at 10 each give 40 - 20 = 20.
    static int visibleWidth(const Line& line)
    {
        int width = 0;
        int trailing = 0;
        for (const Glyph& g : line.glyphs) {
            width += g.advance;
            trailing = isSpace(g.cp) ? trailing + g.advance : 0;
        }
        return width - trailing;
    }

    static void finish(Line& line)
    {
        while (!line.glyphs.empty() && isSpace(line.glyphs.back().cp)) line.glyphs.pop_back();
        line.width = visibleWidth(line);
    }

    // Where the overfull line breaks: the last place after a space or next to a
    // character of a script without spaces; else before the last character.
    static size_t breakPosition(const Line& line)
    {
        // The caller passes at least two glyphs, so the result lies between 1 and n - 1 and both
        // parts of the line get a glyph.
        const size_t n = line.glyphs.size();
        for (size_t k = n - 1; k > 0; --k) {
            const char32_t before = line.glyphs[k - 1].cp;
            const char32_t at = line.glyphs[k].cp;
            // Breaking here would start the next line with a space; the place after the space is
            // the better one.
            if (isSpace(at)) continue;
            if (isSpace(before) || isBreakAnywhere(before) || isBreakAnywhere(at)) {
                // Never leave a line of spaces only.
                bool ink = false;
                for (size_t i = 0; i < k && !ink; ++i) ink = !isSpace(line.glyphs[i].cp);
                if (ink) return k;
            }
        }
        return n - 1;
    }

    FontStore& m_store;
    FT_Face m_primary;
    int m_size;
    int m_lineHeight = 0;
    int m_ascender = 0;
    std::set<FT_Face> m_sized;
    std::map<std::pair<FT_Face, FT_UInt>, int> m_advances;
};

// Adds coverage to what is already there without passing 255: 128 over 128 gives 128 + (127 * 128
// + 127) / 255 = 192.
inline unsigned char over(unsigned char dst, unsigned char src)
{
    return static_cast<unsigned char>(dst + ((255 - dst) * src + 127) / 255);
}

}  // namespace

// Tells which font a name leads to, by the same search the renderer uses. out is left alone on
// failure.
bool resolveFont(const char* fontName, ResolvedFont& out)
{
    FontStore& store = FontStore::instance();
    std::lock_guard<std::mutex> lock(store.mutex());
    if (!store.ready()) return false;
    Primary primary;
    if (!resolveLocked(store, fontName, primary)) return false;
    out = primary.font;
    return true;
}

namespace {

// The common start of measuring and rendering; the caller holds the store's mutex. The Layouter is
// handed back because callers still need its line metrics. An empty text succeeds with a size of
// 0x0.
bool layoutText(FontStore& store, const char* text, int wrapWidth, const char* fontName, int fontSize, Primary& primary,
                std::unique_ptr<Layouter>& layouter, std::vector<Line>& lines, int& tw, int& th)
{
    if (!store.ready() || !resolveLocked(store, fontName, primary)) return false;
    int size = fontSize < 1 ? kDefaultFontSize : fontSize;
    if (size > kMaxFontSize) {
        CCLog("Text: font size %d too large", fontSize);
        return false;
    }
    layouter.reset(new Layouter(store, primary.face, size));
    lines = layouter->layout(decodeUtf8(text), std::max(0, wrapWidth));
    tw = 0;
    for (const Line& l : lines) tw = std::max(tw, l.width);
    th = static_cast<int>(lines.size()) * layouter->lineHeight();
    return true;
}

}  // namespace

// Gives the size of the laid out lines alone, without the box, the outline or the padding that
// bitmapSize() adds.
bool measureText(const char* text, int width, const char* fontName, int fontSize, int& outWidth, int& outHeight)
{
    if (!text) return false;
    FontStore& store = FontStore::instance();
    std::lock_guard<std::mutex> lock(store.mutex());
    Primary primary;
    std::unique_ptr<Layouter> layouter;
    std::vector<Line> lines;
    return layoutText(store, text, width, fontName, fontSize, primary, layouter, lines, outWidth, outHeight);
}

namespace {

// A request's text laid out in lines and placed in its bitmap, under the store's lock.
struct LaidOut {
    Primary primary;
    std::unique_ptr<Layouter> layouter;
    std::vector<Line> lines;
    int c = 0;   // the outline's margin
    int v = 0;   // the lines' offset down, centring them in a taller box
    int cw = 0;  // the content's width and height
    int ch = 0;
    float p = 0;  // the padding of bundle fonts

    bool layOut(FontStore& store, const TextRequest& request)
    {
        int tw = 0;
        int th = 0;
        const int width = std::max(0, request.width);
        const int height = std::max(0, request.height);
        if (!layoutText(store, request.text, width, request.fontName, request.fontSize, primary, layouter, lines, tw,
                        th)) {
            return false;
        }
        c = std::max(0, request.outline);
        v = th < height ? static_cast<int>((height - th) * 0.5) : 0;
        // The box can widen the content but not cut it: a text 150 wide in a box of 200 gives 200,
        // and one that is wider than the box keeps its own width.
        cw = width > 0 && width > tw ? width : tw;
        ch = height > 0 && height > th ? height : th;
        // This is the total for both sides; renderText() puts half of it before the text.
        p = primary.font.bundle ? 4.f * request.contentScale : 0.f;
        return true;
    }

    // Lines are aligned within the content width, so the margin stays even on both sides.
    int lineX(const TextRequest& request, int lineWidth) const
    {
        if (request.align == kHAlignRight) return cw - lineWidth;
        if (request.align == kHAlignCenter) return (cw - lineWidth) / 2;
        return 0;
    }
};

// A request's text laid out, the font store locked while it lives (the faces are shared).
struct LockedLayout {
    // Declared first so that it is taken before the layout is built and released after the layout
    // is gone. While a LockedLayout lives, nothing on the same thread may lock the store again.
    std::lock_guard<std::mutex> lock;
    LaidOut laid;
    bool laidOut;

    explicit LockedLayout(const TextRequest& request)
        : lock(FontStore::instance().mutex()), laidOut(request.text && laid.layOut(FontStore::instance(), request))
    {
    }
};

}  // namespace

// Draws the text once into a coverage mask, then stamps the mask at each outline offset into the
// alpha channel and expands that to RGBA. On failure out is not touched.
bool renderText(const TextRequest& request, TextBitmap& out)
{
    LockedLayout layout(request);
    if (!layout.laidOut) return false;
    const LaidOut& laid = layout.laid;
    const std::vector<Line>& lines = laid.lines;
    Layouter* layouter = laid.layouter.get();
    const int c = laid.c, v = laid.v, cw = laid.cw, ch = laid.ch;
    const float p = laid.p;
    // The outline needs c pixels on each side: content 100 wide with c = 2 and a padding of 4
    // gives 108.
    const long W = static_cast<long>(cw + 2 * c + p);
    const long H = static_cast<long>(ch + 2 * c + p);
    // An empty result fails quietly, for instance an empty text with no box, outline or padding;
    // an oversized one is logged.
    if (W <= 0 || H <= 0 || W > CCImage::kMaxDimension || H > CCImage::kMaxDimension) {
        if (W > 0 && H > 0) CCLog("Text: bitmap of %ldx%ld pixels is too large", W, H);
        return false;
    }
    const int half = static_cast<int>(p / 2);

    // The text once, into a mask with a border of 2c so shifted copies see what lies
    // left of and above the bitmap.
    const int B = 2 * c;
    const long MW = W + B;
    const long MH = H + B;
    std::vector<unsigned char> mask(static_cast<size_t>(MW * MH), 0);
    for (size_t li = 0; li < lines.size(); ++li) {
        const Line& line = lines[li];
        int penX = half + laid.lineX(request, line.width) + B;
        const int baseline = half + v + static_cast<int>(li) * layouter->lineHeight() + layouter->ascender() + B;
        for (const Glyph& g : line.glyphs) {
            // Loaded again because a face's slot holds just its latest glyph. The sizes set during
            // layout still apply, as the lock has been held since.
            if (!isSpace(g.cp) && loadGlyph(g.face, g.index, g.embolden) &&
                FT_Render_Glyph(g.face->glyph, FT_RENDER_MODE_NORMAL) == 0) {
                const FT_GlyphSlot slot = g.face->glyph;
                const FT_Bitmap& bm = slot->bitmap;
                if (bm.pixel_mode == FT_PIXEL_MODE_GRAY) {
                    const int gx = penX + slot->bitmap_left;
                    // bitmap_top counts upwards from the baseline, while mask rows count
                    // downwards.
                    const int gy = baseline - slot->bitmap_top;
                    for (unsigned int row = 0; row < bm.rows; ++row) {
                        const long y = gy + static_cast<long>(row);
                        // Glyphs may reach beyond their advance or the line height; parts outside
                        // the mask are cut off.
                        if (y < 0 || y >= MH) continue;
                        // Rows are pitch bytes apart, which can be more than the bitmap's width.
                        const unsigned char* src = bm.buffer + static_cast<long>(row) * bm.pitch;
                        for (unsigned int col = 0; col < bm.width; ++col) {
                            const long xx = gx + static_cast<long>(col);
                            if (xx < 0 || xx >= MW || src[col] == 0) continue;
                            unsigned char& d = mask[static_cast<size_t>(y * MW + xx)];
                            // Neighbouring glyphs can overlap, so coverage is combined, not
                            // overwritten.
                            d = over(d, src[col]);
                        }
                    }
                }
            }
            // Moves on even when nothing was drawn, which keeps the rest of the line where the
            // layout put it.
            penX += g.advance;
        }
    }

    // The columns of each mask row that hold ink ([first, end); empty when first >= end):
    // the copies below only visit those.
    std::vector<long> inkFirst(static_cast<size_t>(MH), MW);
    // Rows without ink keep first = MW and end = 0, which gives the copy loop an empty range.
    std::vector<long> inkEnd(static_cast<size_t>(MH), 0);
    for (long y = 0; y < MH; ++y) {
        const unsigned char* row = &mask[static_cast<size_t>(y * MW)];
        long first = 0;
        while (first < MW && !row[first]) ++first;
        if (first == MW) continue;
        long end = MW;
        while (!row[end - 1]) --end;
        inkFirst[static_cast<size_t>(y)] = first;
        inkEnd[static_cast<size_t>(y)] = end;
    }

    // The text drawn (2c + 1)^2 times at offsets (i, j), 0 <= i, j <= 2c.
    std::vector<unsigned char> alpha(static_cast<size_t>(W * H), 0);
    int draws = 0;
    // For c = 1 this makes nine copies at offsets 0 to 2. The middle one, at (c, c), is where the
    // caret functions take the text to be.
    for (int j = 0; j <= 2 * c; ++j) {
        for (int i = 0; i <= 2 * c; ++i) {
            ++draws;
            for (long y = 0; y < H; ++y) {
                // As j runs from 0 to B, this stays between 0 and H - 1 + B, the last mask row.
                const long my = y - j + B;
                // Mask column x + (B - i) lands on column x.
                const long from = std::max(0L, inkFirst[static_cast<size_t>(my)] - (B - i));
                const long to = std::min(W, inkEnd[static_cast<size_t>(my)] - (B - i));
                const unsigned char* src = &mask[static_cast<size_t>(my * MW + (B - i))];
                unsigned char* dst = &alpha[static_cast<size_t>(y * W)];
                for (long x = from; x < to; ++x) {
                    if (src[x]) dst[x] = over(dst[x], src[x]);
                }
            }
        }
    }

    out.rgba.assign(static_cast<size_t>(W * H * 4), 0);
    for (size_t k = 0; k < alpha.size(); ++k) {
        // The four bytes of a pixel get the same value, which is white with premultiplied alpha:
        // coverage 128 becomes 128, 128, 128, 128.
        std::memset(&out.rgba[k * 4], alpha[k], 4);
    }
    out.width = static_cast<int>(W);
    out.height = static_cast<int>(H);
    // The padding of bundle fonts alone; the outline's margin is not included.
    out.margin = static_cast<int>(p);
    out.drawCount = draws;
    return true;
}

// Uses the size formula of renderText() without drawing, and does not apply its upper limit. An
// empty bitmap gives false.
bool bitmapSize(const TextRequest& request, long& width, long& height)
{
    LockedLayout layout(request);
    if (!layout.laidOut) return false;
    const LaidOut& laid = layout.laid;
    width = static_cast<long>(laid.cw + 2 * laid.c + laid.p);
    height = static_cast<long>(laid.ch + 2 * laid.c + laid.p);
    return width > 0 && height > 0;
}

// The largest index stands for the end, as caretSpotAt() cuts it down to the text's length. No
// lock is taken here, because caretSpotAt() takes it.
bool caretSpot(const TextRequest& request, bool atEnd, CaretSpot& out)
{
    return caretSpotAt(request, atEnd ? std::numeric_limits<size_t>::max() : 0, out);
}

// Gives the caret's place in bitmap pixels for an index counted in code points, not bytes.
bool caretSpotAt(const TextRequest& request, size_t index, CaretSpot& out)
{
    LockedLayout layout(request);
    if (!layout.laidOut) return false;
    const LaidOut& laid = layout.laid;
    const std::vector<Line>& lines = laid.lines;
    const int c = laid.c;
    const int height = std::max(0, request.height);
    const int half = static_cast<int>(laid.p / 2);
    const int lineHeight = laid.layouter->lineHeight();
    out.bitmapHeight = laid.ch > 0 ? static_cast<int>(laid.ch + 2 * c + laid.p) : 0;
    if (lines.empty()) {
        // No text: where its first line would start.
        out.x = half + c + laid.lineX(request, 0);
        // A single line of 20 in a box of 100 starts at 40, as the first typed character would.
        out.top = half + c + (height > lineHeight ? (height - lineHeight) / 2 : 0);
        out.height = lineHeight;
        return true;
    }
    const std::vector<char32_t> cps = decodeUtf8(request.text);
    index = std::min(index, cps.size());
    // The line the place belongs to: the last one starting at or before it.
    size_t li = 0;
    while (li + 1 < lines.size() && lines[li + 1].first <= index) ++li;
    // With "aaa bbb" wrapped into two lines that start at 0 and 4, index 3 stands at the end of
    // the first line and index 4 at the start of the second.
    const Line& line = lines[li];
    int x = laid.lineX(request, line.width);
    size_t j = 0;
    while (j < line.glyphs.size() && line.glyphs[j].source < index) x += line.glyphs[j++].advance;
    if (j == line.glyphs.size()) {
        // After the line's last character: the layout dropped the spaces that follow it, the
        // caret stands after those before the place.
        x = laid.lineX(request, line.width) + line.width;
        // After "aaa" and one typed space, index 4 comes out one space to the right of the last
        // "a". The walk back ends at the line's first character.
        for (size_t k = index; k > line.first && isSpace(cps[k - 1]); --k) {
            x += laid.layouter->glyph(cps[k - 1]).advance;
        }
    }
    out.x = half + c + x;
    out.top = half + c + laid.v + static_cast<int>(li) * lineHeight;
    out.height = lineHeight;
    return true;
}

// The reverse of caretSpotAt(): turns a point in the bitmap into the nearest caret index. Points
// above or below the text count for the first or last line, and an empty text gives 0.
bool caretIndexAt(const TextRequest& request, int x, int y, size_t& index)
{
    LockedLayout layout(request);
    if (!layout.laidOut) return false;
    const LaidOut& laid = layout.laid;
    const std::vector<Line>& lines = laid.lines;
    index = 0;
    if (lines.empty()) return true;
    const int origin = static_cast<int>(laid.p / 2) + laid.c;
    const int lineHeight = std::max(1, laid.layouter->lineHeight());
    const int row = (y - origin - laid.v) / lineHeight;
    // Division rounds towards zero, so points above the text are tested separately instead of by a
    // negative row.
    const size_t li = y < origin + laid.v ? 0 : std::min(lines.size() - 1, static_cast<size_t>(std::max(0, row)));
    const Line& line = lines[li];
    int pen = origin + laid.lineX(request, line.width);
    for (const Glyph& g : line.glyphs) {
        // A click on a character's left half puts the caret before it.
        if (x < pen + g.advance / 2) {
            index = g.source;
            return true;
        }
        pen += g.advance;
    }
    if (li + 1 == lines.size()) {
        // Right of the last line means the end of the text, with the trailing spaces that the
        // layout dropped.
        index = decodeUtf8(request.text).size();
    } else {
        // On other lines the caret stays before the dropped spaces or the line feed, so that it
        // remains on this line: right of "aaa" in the wrapped "aaa bbb" gives 3.
        index = line.glyphs.empty() ? line.first : line.glyphs.back().source + 1;
    }
    return true;
}

void purgeFonts()
{
    FontStore& store = FontStore::instance();
    // Waits for a running layout or rendering to finish, since those use the faces that are closed
    // here.
    std::lock_guard<std::mutex> lock(store.mutex());
    store.purge();
}

}  // namespace text
}  // namespace cocos2d
