/*
 * Turns the text entries of the theme's property lists into measures, fonts and colours. The key
 * lists expand into the getters, and each key's spelling is both the method name and the name
 * looked up in the file. parseLayout fills the measure fields once, when the shared theme is made,
 * while a font or colour getter loads its file again at each call. Sizes, bold flags, colours and
 * measures all pass through integerFromText, so one strict number form holds for them.
 */
#include "qp/qp_ui_property.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "CCFileUtils.h"
#include "CCString.h"
#include "platform/platform.h"
#include "qp/qp_shared_instance.h"
#include "qp/qp_utils.h"

namespace qp {

namespace {

SharedInstance<QPUIProperty> s_shared;

constexpr int kMinFontSize = 1;
constexpr int kMaxFontSize = 200;

bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

std::string trimmed(const std::string& text)
{
    size_t begin = 0, end = text.size();
    while (begin < end && isSpace(text[begin])) ++begin;
    while (end > begin && isSpace(text[end - 1])) --end;
    return text.substr(begin, end - begin);
}

// Decimal text: an optional sign, digits, an optional fraction; truncated toward zero.
std::optional<int> integerFromText(const std::string& raw)
{
    const std::string text = trimmed(raw);
    if (text.empty()) return std::nullopt;
    // strtod alone would also take "1e5", "inf" or hex, so the form is checked first and must use
    // up the whole text. At least one digit is needed: "5." and "-.5" pass, "." and "-" don't.
    size_t i = (text[0] == '-' || text[0] == '+') ? 1 : 0;
    size_t digits = 0;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i, ++digits;
    if (i < text.size() && text[i] == '.') {
        ++i;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i, ++digits;
    }
    if (digits == 0 || i != text.size()) return std::nullopt;
    // strtod sets errno on a range error but never resets it, so an old value has to be cleared
    // first.
    errno = 0;
    const double value = std::strtod(text.c_str(), nullptr);
    if (errno == ERANGE || !std::isfinite(value)) return std::nullopt;
    const double whole = std::trunc(value);
    // Tested as a double before the cast, which is undefined outside int's range; truncating first
    // lets 2147483647.9 pass as 2147483647.
    if (whole < std::numeric_limits<int>::min() || whole > std::numeric_limits<int>::max()) return std::nullopt;
    return static_cast<int>(whole);
}

cocos2d::CCObject* entry(cocos2d::CCDictionary* file, const std::string& key)
{
    return file ? file->objectForKey(key) : nullptr;
}

std::vector<std::string> namesOf(std::initializer_list<const char*> names)
{
    return std::vector<std::string>(names.begin(), names.end());
}

}  // namespace

QPUIProperty* QPUIProperty::shareUIProperty()
{
    return s_shared.get([] {
        auto* theme = new QPUIProperty();
        theme->parseLayout();
        return theme;
    });
}

void QPUIProperty::destoryShareUIProperty()
{
    // Pointers obtained from shareUIProperty earlier are dead after this and must be fetched
    // again.
    delete s_shared.take();
}

QPUIProperty::QPUIProperty() = default;

std::string QPUIProperty::deviceKind()
{
    return platform::device().idiom() == platform::DeviceIdiomTablet ? "pad" : "phone";
}

std::string QPUIProperty::configPath(const std::string& role)
{
    const std::string bundle = QPUtils::getBundle();
    if (bundle.empty()) return "";
    return bundle + "/QPTheme/config/" + deviceKind() + "/" + role + "_property.plist";
}

cocos2d::CCDictionary* QPUIProperty::forConfigFileName(const std::string& role)
{
    const std::string path = configPath(role);
    if (path.empty() || !cocos2d::CCFileUtils::fileExists(path)) return nullptr;
    return cocos2d::CCFileUtils::dictionaryWithContentsOfFile(path.c_str());
}

void QPUIProperty::parseLayout()
{
    // With no file every lookup gives null, so all measures become 0; a bad entry affects just its
    // own field.
    cocos2d::CCDictionary* file = forConfigFileName("layout");
#define QP_READ_LAYOUT(key) m_##key = integerValue(entry(file, #key)).value_or(0);
    QP_LAYOUT_KEYS(QP_READ_LAYOUT)
#undef QP_READ_LAYOUT
}

std::optional<int> QPUIProperty::integerValue(const cocos2d::CCObject* value)
{
    const auto* text = dynamic_cast<const cocos2d::CCString*>(value);
    if (!text) return std::nullopt;
    return integerFromText(text->m_sString);
}

std::optional<QPUIProperty::FontEntry> QPUIProperty::parseFontEntry(const std::string& text)
{
    const size_t comma = text.find(',');
    // Without a comma substr takes the whole text. "14,1" is size 14 and bold, "14,2" is plain,
    // and "14,1,0" is plain as well, since "1,0" is no number; "0.9" truncates to 0 and is
    // refused.
    const std::optional<int> size = integerFromText(text.substr(0, comma));
    if (!size || *size < kMinFontSize || *size > kMaxFontSize) return std::nullopt;
    FontEntry out;
    out.size = *size;
    if (comma != std::string::npos) {
        const std::optional<int> flag = integerFromText(text.substr(comma + 1));
        out.bold = flag && *flag == 1;
    }
    return out;
}

vk::Color QPUIProperty::colorFromValue(int value)
{
    // Unsigned, so that a negative value shifts predictably; bits above the low 24 are dropped.
    // 16744448 is 0xFF8000 and gives red 1, green 128/255 and blue 0.
    const unsigned v = static_cast<unsigned>(value);
    return vk::Color(static_cast<float>((v >> 16) & 255) / 255.f, static_cast<float>((v >> 8) & 255) / 255.f,
                     static_cast<float>(v & 255) / 255.f, 1.f);
}

std::optional<vk::Font> QPUIProperty::getFontWithConfig(const std::string& key) const
{
    const auto* text = dynamic_cast<const cocos2d::CCString*>(entry(forConfigFileName("fontsize"), key));
    if (!text) return std::nullopt;
    const std::optional<FontEntry> parsed = parseFontEntry(text->m_sString);
    if (!parsed) return std::nullopt;
    return genQPFontWithSize(parsed->size, parsed->bold);
}

vk::Color QPUIProperty::getColorWithConfig(const std::string& key) const
{
    // The file must hold decimal values: text such as "FF8000" is no number here and gives black.
    return colorFromValue(integerValue(entry(forConfigFileName("color"), key)).value_or(0));
}

vk::Font QPUIProperty::genQPFontWithSize(int size, bool isBold) const
{
    const float points = static_cast<float>(size);
    // A family set by setFontName wins over the bold flag, which is then ignored.
    if (!m_fontName.empty()) return vk::Font::named(m_fontName, points);
    // The system family has no bold face: bold texts take the kit's bold font, whose missing
    // characters (Chinese) the engine fills from the system family.
    return isBold ? vk::Font::bold(points) : vk::Font::named(kSystemFontName, points);
}

vk::Color QPUIProperty::sheet_cancel_btn_fontcolor() const
{
    return vk::Color(0.4f, 0.4f, 0.4f, 1.f);
}

#define QP_DEFINE_FONT(key)                           \
    std::optional<vk::Font> QPUIProperty::key() const \
    {                                                 \
        return getFontWithConfig(#key);               \
    }
QP_FONT_KEYS(QP_DEFINE_FONT)
#undef QP_DEFINE_FONT

#define QP_DEFINE_COLOR(key)             \
    vk::Color QPUIProperty::key() const  \
    {                                    \
        return getColorWithConfig(#key); \
    }
QP_COLOR_KEYS(QP_DEFINE_COLOR)
#undef QP_DEFINE_COLOR

#define QP_KEY_NAME(key) #key,
const std::vector<std::string>& QPUIProperty::layoutKeys()
{
    // Built on the first call from the same key list as the getters, so the names can't drift from
    // them.
    static const std::vector<std::string> keys = namesOf({QP_LAYOUT_KEYS(QP_KEY_NAME)});
    return keys;
}

const std::vector<std::string>& QPUIProperty::fontKeys()
{
    static const std::vector<std::string> keys = namesOf({QP_FONT_KEYS(QP_KEY_NAME)});
    return keys;
}

const std::vector<std::string>& QPUIProperty::colorKeys()
{
    static const std::vector<std::string> keys = namesOf({QP_COLOR_KEYS(QP_KEY_NAME)});
    return keys;
}
#undef QP_KEY_NAME

}  // namespace qp
