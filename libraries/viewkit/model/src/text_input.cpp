/*
 * Editable text views: a shared base that keeps UTF-8 text with a caret counted in UTF-16 units, a
 * single-line field, a multi-line view, and a search bar built around a field. Typed text enters
 * through insertText and deletions through the delete methods; both end in replace, which asks
 * shouldChange, edits the text, places the caret and then calls didChange. Field and view turn
 * those hooks into delegate calls and notifications. Taps take the path through caretAt, which
 * finds a place by measuring candidate carets. The search bar acts as its field's delegate,
 * observes its change notification, and passes both on to a delegate of its own.
 */
#include "vk/text_input.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "vk/animation.h"
#include "vk/button.h"
#include "vk/image.h"
#include "vk/image_view.h"
#include "vk/utf.h"
#include "vk/window.h"

namespace vk {

// Posted from didChange with the edited view as the sender, so an observer can tell which input
// changed.
const char* const kTextFieldTextDidChangeNotification = "vk.textFieldTextDidChange";
const char* const kTextViewTextDidChangeNotification = "vk.textViewTextDidChange";

namespace {

const char* const kBullet = "\xE2\x80\xA2";  // •

}  // namespace

// ---- text input

TextInputView::TextInputView()
{
    setBackgroundColor(Color::clear());
}

// Replaces the text without going through replace, so neither shouldChange nor didChange is called
// here. The text is assigned before the caret because length() reads it.
void TextInputView::setText(std::string const& text)
{
    std::string const valid = validUtf8(text);
    assign(m_text, valid);
    assign(m_caret, length());
    endSelection();
}

void TextInputView::endSelection()
{
    assign(m_allSelected, false);
}

// Selection is all or nothing, held in one flag. It needs text and focus; the caret goes to the
// end, so it is in a valid place once the flag is cleared.
void TextInputView::selectAll()
{
    if (m_text.empty() || !isFirstResponder()) return;
    assign(m_caret, length());
    assign(m_allSelected, true);
}

// Takes a place in UTF-16 units and turns it into a byte offset and back, which is how a place
// that splits a character gets corrected. With one four-byte character after "a", place 2 becomes
// 1. Moving the caret also drops the selection.
void TextInputView::setCaret(size_t units)
{
    // Never inside a surrogate pair: the place moves to the character's start.
    size_t const clamped = utf16Length(m_text.substr(0, utf8OffsetOfUtf16(m_text, units)));
    assign(m_caret, clamped);
    endSelection();
}

// The x of a caret in text laid out on one line, in the view's own coordinates. It measures the
// whole shown text to find where the line begins, then adds the width of what stands before the
// caret.
float TextInputView::caretX(size_t units) const
{
    auto const* field = dynamic_cast<TextField const*>(this);
    EdgeInsets const insets = field ? field->textInsets() : EdgeInsets(8, 8, 8, 8);
    Rect const box = bounds().inset(insets);
    std::string const shown = displayText();
    float const width = shown.empty() ? 0 : measureText(shown, m_font, 0).width;
    // A text longer than the field shows its end.
    float x = m_alignment == TextAlignment_Center  ? box.minX() + (box.size.width - width) / 2
              : m_alignment == TextAlignment_Right ? box.maxX() - width
                                                   : box.minX();
    // This overrides the alignment. With a box from 8 to 108 and text 130 wide, the line begins at
    // 108 - 130 = -22, so the end caret lies at 108 and early carets fall left of the box.
    if (width > box.size.width) x = box.maxX() - width;
    // A placeholder is not typed text, so the caret stays at its beginning whatever units says.
    if (showsPlaceholder() || units == 0) return x;
    std::string const typed = m_text.substr(0, utf8OffsetOfUtf16(m_text, units));
    // A secure field draws bullets, whose widths differ from the typed characters, so as many
    // bullets as characters typed are measured instead.
    std::string const before = m_secure ? firstCharacters(shown, characterCount(typed)) : typed;
    return x + measureText(before, m_font, 0).width;
}

namespace {

// The width of the last line a paragraph wraps into at `wrap`. Lines break greedily at spaces
// (anywhere in a word longer than a line), so the last line starts at the word whose character
// first needs the paragraph's last line: the longest prefix on fewer lines is found by halving.
float lastLineWidth(std::string const& paragraph, Font const& font, float wrap)
{
    // Without a usable wrap width, or when the paragraph fits, it is a single line and its plain
    // width is the answer.
    if (wrap <= 0 || measureText(paragraph, font, 0).width <= wrap) return measureText(paragraph, font, 0).width;
    float const height = measureText(paragraph, font, wrap).height;
    std::vector<size_t> const starts = characterBoundaries(paragraph);
    // Both are indexes into starts. The prefix at `all` reaches the full height, beginning with
    // the whole paragraph; the one at `fewer` is taken to be lower, beginning with one character.
    // The loop narrows them until they are neighbours.
    size_t fewer = 1, all = starts.size() - 1;
    while (all - fewer > 1) {
        size_t const mid = (fewer + all) / 2;
        (measureText(paragraph.substr(0, starts[mid]), font, wrap).height < height ? fewer : all) = mid;
    }
    // With characters 10 wide and a wrap of 50, "aaa bbb" ends the loop at fewer = 5: "aaa b" fits
    // one line, "aaa bb" does not. The space at 3 then moves the start to 4, and "bbb" gives 30.
    size_t start = starts[fewer];
    size_t const space = paragraph.rfind(' ', start);
    // The word moves to the last line as a whole only if its part up to the overflowing character
    // fits on a line. Otherwise the word itself is broken, and the last line starts in the middle
    // of it.
    if (space != std::string::npos &&
        measureText(paragraph.substr(space + 1, starts[fewer + 1] - space - 1), font, 0).width <= wrap) {
        start = space + 1;
    }
    // Spaces at the start of the last line are not counted, and a last line of nothing but spaces
    // has width 0.
    size_t const ink = paragraph.find_first_not_of(' ', start);
    return ink == std::string::npos ? 0.f : measureText(paragraph.substr(ink), font, 0).width;
}

}  // namespace

// The top left of the caret in wrapped text. The text before the caret is measured as if it were
// the whole text: its last line gives x, its height gives y.
Point TextInputView::textCaretSpot(size_t units) const
{
    Rect const box = bounds().inset(EdgeInsets(8, 8, 8, 8));
    float const lineHeight = measureText("Ag", m_font, 0).height;
    std::string const shown = displayText();
    if (showsPlaceholder() || units == 0 || box.size.width <= 0) return Point(box.minX(), box.minY());
    std::string const before = shown.substr(0, utf8OffsetOfUtf16(shown, units));
    // Only the part after the last line break matters for x; earlier paragraphs count through the
    // height alone.
    size_t const br = before.rfind('\n');
    std::string const last = before.substr(br == std::string::npos ? 0 : br + 1);
    // Capped at the box's right edge, since trailing spaces can measure wider than the wrap width.
    float const x = box.minX() + std::min(lastLineWidth(last, m_font, box.size.width), box.size.width);
    // A caret after a line break stands at the start of the next line.
    float const above = measureText(before.back() == '\n' ? before + " " : before, m_font, box.size.width).height;
    float const all = measureText(shown, m_font, box.size.width).height;
    return Point(x, box.minY() + std::min(above, all) - lineHeight);
}

// Turns a tap into a caret place in UTF-16 units. Wrapped text finds the line first and then the
// nearest place on it; a field compares x alone.
size_t TextInputView::caretAt(Point point) const
{
    if (m_text.empty()) return 0;
    if (!dynamic_cast<TextField const*>(this)) {
        // The carets' line tops never fall as the place moves on, so the line is found by halving
        // and the place on it by its x.
        std::vector<size_t> const places = characterBoundaries(m_text, true);
        float const lineHeight = measureText("Ag", m_font, 0).height;
        float const firstTop = textCaretSpot(0).y;
        float const lastTop = textCaretSpot(places.back()).y;
        float const row = std::floor((point.y - firstTop) / lineHeight);
        float const top = std::max(firstTop, std::min(lastTop, firstTop + row * lineHeight));
        // A lower bound: the index of the first place whose caret top is at or past the limit, or
        // places.size() if there is none. It relies on the tops never falling.
        auto const firstWithTopAtLeast = [&](float limit) {
            size_t lo = 0, hi = places.size();
            while (lo < hi) {
                size_t const mid = (lo + hi) / 2;
                (textCaretSpot(places[mid]).y < limit ? lo = mid + 1 : hi = mid);
            }
            return lo;
        };
        // Half a line of slack on both sides picks out the tapped line without comparing floats
        // for equality: for top 48 and height 20, tops from 38 up to but not including 58.
        size_t const from = firstWithTopAtLeast(top - lineHeight / 2);
        size_t const to = firstWithTopAtLeast(top + lineHeight / 2);
        // A valid place to return even when the range turns out empty; the index is held within
        // the list because the search can return its size.
        size_t best = places[std::min(from, places.size() - 1)];
        float bestDistance = -1;
        for (size_t k = from; k < to; ++k) {
            float const x = textCaretSpot(places[k]).x;
            float const d = std::abs(x - point.x);
            // Places at one spot (spaces at a line's end): the last for a tap right of them.
            if (bestDistance < 0 || d < bestDistance || (d == bestDistance && point.x > x)) {
                best = places[k];
                bestDistance = d;
            }
        }
        return best;
    }
    // The place between two characters whose caret lies nearest.
    size_t best = 0;
    // A negative distance means no candidate yet, so the first place is taken. Equal distances
    // keep the earlier place.
    float bestDistance = -1;
    for (size_t const units : characterBoundaries(m_text, true)) {
        float const d = std::abs(caretX(units) - point.x);
        if (bestDistance < 0 || d < bestDistance) {
            best = units;
            bestDistance = d;
        }
    }
    return best;
}

// Counted in UTF-16 units, like m_caret and TextRange, and not in the bytes that m_text.size()
// would give.
size_t TextInputView::length() const
{
    return utf16Length(m_text);
}

void TextInputView::setPlaceholder(std::string const& placeholder)
{
    std::string const valid = validUtf8(placeholder);
    assign(m_placeholder, valid);
}

// A font without a positive size is ignored and the old one stays in use.
void TextInputView::setFont(Font const& font)
{
    if (font != m_font && font.size > 0) {
        m_font = font;
        changed();
    }
}

void TextInputView::setTextColor(Color const& color)
{
    assign(m_textColor, color);
}

void TextInputView::setTextAlignment(TextAlignment alignment)
{
    assign(m_alignment, alignment);
}

void TextInputView::setSecureTextEntry(bool secure)
{
    assign(m_secure, secure);
}

// The flag is set before focus is given up, so callbacks run by resigning already see the new
// state. Whether resigning succeeded is not checked.
void TextInputView::setEnabled(bool enabled)
{
    if (enabled == m_enabled) return;
    m_enabled = enabled;
    if (!enabled) resignFirstResponder();
    changed();
}

// The string to draw and measure. An empty input gives the placeholder, readable even when secure;
// a secure one gives one bullet per character, not per byte.
std::string TextInputView::displayText() const
{
    if (m_text.empty()) return m_placeholder;
    if (!m_secure) return m_text;
    std::string bullets;
    for (size_t i = characterCount(m_text); i > 0; --i) bullets += kBullet;
    return bullets;
}

// An empty input reports empty text, not its placeholder: displayText is used only when there are
// characters to hide.
void TextInputView::describe(ViewDescription& out) const
{
    View::describe(out);
    out.hasText = true;
    // Never the characters of a secure field.
    out.text = m_secure && !m_text.empty() ? displayText() : m_text;
}

// A touch released outside the view does nothing. The first tap only asks for focus and leaves the
// caret where it was; later taps place it.
void TextInputView::touchesEnded(Touch const& touch)
{
    Point const at = touch.locationIn(this);
    if (!bounds().contains(at)) return;
    if (isFirstResponder()) {
        setCaret(caretAt(at));
    } else {
        becomeFirstResponder();
    }
}

// The common path for user edits. A refusal returns false with nothing changed. The replacement is
// stored as given, so callers must pass valid UTF-8, and the range must lie within the text.
bool TextInputView::replace(TextRange range, std::string const& replacement)
{
    // Delegates and observers run inside shouldChange and didChange, while this method still has
    // members to use, so the guard spans the whole call.
    CallGuard keep(this);
    if (!shouldChange(range, replacement)) return false;
    // Offsets are worked out after the delegate has answered, against the text as it then stands.
    // Replacing {1, 1} in "abc" with "XY" gives "aXYc" and caret 3.
    size_t const from = utf8OffsetOfUtf16(m_text, range.location);
    size_t const to = utf8OffsetOfUtf16(m_text, range.location + range.length);
    m_text.replace(from, to - from, replacement);
    m_caret = utf16Length(m_text.substr(0, from + replacement.size()));
    m_allSelected = false;
    changed();
    // Comes last, so that listeners see the new text, caret and selection together.
    didChange();
    return true;
}

// Handles typed or pasted text piece by piece: runs between line breaks are inserted, and each
// break acts as a press of the return key.
void TextInputView::insertText(std::string const& utf8)
{
    CallGuard keep(this);
    std::string const valid = validUtf8(utf8);
    // Text replaces a selection; a return key that ends the editing leaves it.
    bool const breaks = !valid.empty() && valid[0] == '\n' && dynamic_cast<TextView*>(this) == nullptr;
    // Deleting the selection is an edit of its own, so the delegate is asked about it separately.
    // If it refuses, nothing is inserted.
    if (m_allSelected && !valid.empty() && !breaks && !replace(TextRange{0, length()}, "")) return;
    size_t start = 0;
    while (start < valid.size()) {
        size_t const br = valid.find('\n', start);
        std::string const part = valid.substr(start, br == std::string::npos ? std::string::npos : br - start);
        // The caret is read anew for each piece, since the previous edit or a delegate may have
        // moved it. A refused piece does not stop the following ones.
        if (!part.empty()) replace(TextRange{m_caret, 0}, part);
        if (br == std::string::npos) break;
        start = br + 1;
        // False means the return key was not consumed, and the break becomes text. TextField
        // answers true in both cases, so no break is inserted into it here.
        if (!returnPressed()) {
            replace(TextRange{m_caret, 0}, "\n");
        } else if (!isFirstResponder()) {
            // The return key ended the editing: the rest has nowhere to go.
            break;
        }
    }
}

// A four-byte UTF-8 character takes a surrogate pair, two units; shorter ones take one. The
// callers make sure the caret is not at 0.
size_t TextInputView::unitsBeforeCaret() const
{
    return lastCharacterBytes(m_text.substr(0, utf8OffsetOfUtf16(m_text, m_caret))) == 4 ? 2 : 1;
}

size_t TextInputView::unitsAfterCaret() const
{
    // A lead byte from 0xF0 up starts a four-byte character. The cast matters where char is
    // signed, as the byte would otherwise compare as negative. The caret must be before the end,
    // which the callers check.
    return static_cast<unsigned char>(m_text[utf8OffsetOfUtf16(m_text, m_caret)]) >= 0xF0 ? 2 : 1;
}

void TextInputView::deleteBackward()
{
    if (m_allSelected) {
        replace(TextRange{0, length()}, "");
        return;
    }
    if (m_caret == 0) return;
    size_t const units = unitsBeforeCaret();
    // The range covers a whole character: with the caret at 3 after "a" and a surrogate pair,
    // units is 2 and {1, 2} is removed.
    replace(TextRange{m_caret - units, units}, "");
}

void TextInputView::deleteForward()
{
    if (m_allSelected) {
        replace(TextRange{0, length()}, "");
        return;
    }
    if (m_caret >= length()) return;
    replace(TextRange{m_caret, unitsAfterCaret()}, "");
}

// With everything selected, a move only collapses the selection: left and home go to the start,
// right and end to the end. Otherwise left and right step over whole characters, so a surrogate
// pair is never split.
void TextInputView::moveCaret(CaretMove move)
{
    if (m_allSelected) {
        m_allSelected = false;
        m_caret = move == Caret_Left || move == Caret_Home ? 0 : length();
        changed();
        return;
    }
    switch (move) {
    case Caret_Left:
        if (m_caret > 0) m_caret -= unitsBeforeCaret();
        break;
    case Caret_Right:
        if (m_caret < length()) m_caret += unitsAfterCaret();
        break;
    case Caret_Home: m_caret = 0; break;
    case Caret_End: m_caret = length(); break;
    }
    changed();
}

// ---- text field

TextField* TextField::create(Rect const& frame)
{
    auto* f = new TextField();
    f->setFrame(frame);
    f->autorelease();
    return f;
}

// Only the rounded style sets a background; the other two leave the current one in place. The
// style also decides textInsets, so a change moves the text.
void TextField::setBorderStyle(TextBorderStyle style)
{
    if (style == m_border) return;
    m_border = style;
    switch (style) {
    case TextBorderStyle_None:
        setBorderWidth(0);
        setCornerRadius(0);
        break;
    case TextBorderStyle_Line:
        setBorderWidth(1);
        setBorderColor(Color::black());
        setCornerRadius(0);
        break;
    case TextBorderStyle_RoundedRect:
        setBackgroundColor(Color::white());
        setBorderWidth(1);
        setBorderColor(Color::gray(0.7f));
        setCornerRadius(7);
        break;
    }
    changed();
}

// Left padding comes on top of the border's inset: a bordered field with a padding of 20 starts
// its text at 28.
EdgeInsets TextField::textInsets() const
{
    EdgeInsets insets = m_border == TextBorderStyle_None ? EdgeInsets() : EdgeInsets(0, 8, 0, 8);
    insets.left += m_leftPadding;
    return insets;
}

bool TextField::shouldBecomeFirstResponder()
{
    return askDelegate(delegate(), TextFieldDelegate::Op_ShouldBeginEditing, true,
                       [this](TextFieldDelegate* d) { return d->textFieldShouldBeginEditing(this); });
}

void TextField::didBecomeFirstResponder()
{
    changed();
    tellDelegate(delegate(), TextFieldDelegate::Op_DidBeginEditing,
                 [this](TextFieldDelegate* d) { d->textFieldDidBeginEditing(this); });
}

bool TextField::shouldResignFirstResponder()
{
    return askDelegate(delegate(), TextFieldDelegate::Op_ShouldEndEditing, true,
                       [this](TextFieldDelegate* d) { return d->textFieldShouldEndEditing(this); });
}

void TextField::didResignFirstResponder()
{
    // The selection is dropped before the delegate hears of the end, so it finds none left.
    endSelection();
    changed();
    tellDelegate(delegate(), TextFieldDelegate::Op_DidEndEditing,
                 [this](TextFieldDelegate* d) { d->textFieldDidEndEditing(this); });
}

bool TextField::shouldChange(TextRange range, std::string const& replacement)
{
    return askDelegate(delegate(), TextFieldDelegate::Op_ShouldChangeCharacters, true, [&](TextFieldDelegate* d) {
        return d->textFieldShouldChangeCharacters(this, range, replacement);
    });
}

// Field delegates get no call for a finished change; the notification is the signal, and SearchBar
// depends on it.
void TextField::didChange()
{
    NotificationCenter::shared().post(kTextFieldTextDidChangeNotification, this);
}

// The delegate decides whether editing ends, not whether the key is consumed: the result is true
// either way, which keeps insertText from adding a line break.
bool TextField::returnPressed()
{
    bool const end = askDelegate(delegate(), TextFieldDelegate::Op_ShouldReturn, true,
                                 [this](TextFieldDelegate* d) { return d->textFieldShouldReturn(this); });
    if (end) resignFirstResponder();
    return true;
}

// ---- text view

TextView::TextView()
{
    // Replaces the clear background that the base constructor has already set.
    setBackgroundColor(Color::white());
}

TextView* TextView::create(Rect const& frame)
{
    auto* v = new TextView();
    v->setFrame(frame);
    v->autorelease();
    return v;
}

bool TextView::shouldBecomeFirstResponder()
{
    return askDelegate(delegate(), TextViewDelegate::Op_ShouldBeginEditing, true,
                       [this](TextViewDelegate* d) { return d->textViewShouldBeginEditing(this); });
}

void TextView::didBecomeFirstResponder()
{
    changed();
    tellDelegate(delegate(), TextViewDelegate::Op_DidBeginEditing,
                 [this](TextViewDelegate* d) { d->textViewDidBeginEditing(this); });
}

bool TextView::shouldResignFirstResponder()
{
    return askDelegate(delegate(), TextViewDelegate::Op_ShouldEndEditing, true,
                       [this](TextViewDelegate* d) { return d->textViewShouldEndEditing(this); });
}

void TextView::didResignFirstResponder()
{
    endSelection();
    changed();
    tellDelegate(delegate(), TextViewDelegate::Op_DidEndEditing,
                 [this](TextViewDelegate* d) { d->textViewDidEndEditing(this); });
}

bool TextView::shouldChange(TextRange range, std::string const& replacement)
{
    return askDelegate(delegate(), TextViewDelegate::Op_ShouldChangeText, true,
                       [&](TextViewDelegate* d) { return d->textViewShouldChangeText(this, range, replacement); });
}

// Unlike a field, a text view tells its delegate directly, and does so before the notification
// goes out.
void TextView::didChange()
{
    tellDelegate(delegate(), TextViewDelegate::Op_DidChange,
                 [this](TextViewDelegate* d) { d->textViewDidChange(this); });
    NotificationCenter::shared().post(kTextViewTextDidChangeNotification, this);
}

// ---- search bar

SearchBar::SearchBar()
{
    m_background = ImageView::create(Rect(), Image::named("vk_searchbar.png"));
    m_background->setAutoresizingMask(Autoresizing_FlexibleSize);
    addSubview(m_background);
    Image* field = Image::named("vk_searchfield.png");
    // The left inset of 28 matches the offset layoutSubviews gives the text, so that part of the
    // image keeps its width while the middle stretches. Without the image, the view is made with
    // none.
    m_fieldBackground = ImageView::create(Rect(), field ? field->resizable(EdgeInsets(14, 28, 14, 14)) : nullptr);
    addSubview(m_fieldBackground);
    m_field = TextField::create();
    m_field->setFont(Font::system(14));
    m_field->setPlaceholder("");
    m_field->setDelegate(this);
    addSubview(m_field);
    m_cancel = Button::create();
    m_cancel->setTitle("Cancel");
    m_cancel->setTitleColor(Color::white());
    m_cancel->setTitleFont(Font::bold(13));
    m_cancel->setHidden(true);
    m_cancel->addTarget(this, menu_selector(SearchBar::onCancel), ControlEvent_TouchUpInside);
    addSubview(m_cancel);
    // Registered for m_field, the sender that TextField::didChange posts, so that edits in other
    // fields are not taken for this bar's.
    NotificationCenter::shared().addObserver(this, notification_selector(SearchBar::onTextChanged),
                                             kTextFieldTextDidChangeNotification, m_field);
}

SearchBar::~SearchBar()
{
    // Pairs with the registration in the constructor, so that no later post is delivered to a
    // destroyed bar.
    NotificationCenter::shared().removeObserver(this);
}

SearchBar* SearchBar::create(Rect const& frame)
{
    auto* b = new SearchBar();
    b->setFrame(frame);
    b->autorelease();
    return b;
}

void SearchBar::describe(ViewDescription& out) const
{
    View::describe(out);
    out.hasText = true;
    out.text = m_field->text();
}

std::string const& SearchBar::text() const
{
    return m_field->text();
}

void SearchBar::setText(std::string const& text)
{
    m_field->setText(text);
}

void SearchBar::setPlaceholder(std::string const& placeholder)
{
    m_field->setPlaceholder(placeholder);
}

// Focus belongs to the inner field; the bar only forwards requests to take or give it up.
bool SearchBar::becomeFirstResponder()
{
    return m_field->becomeFirstResponder();
}

bool SearchBar::resignFirstResponder()
{
    return m_field->resignFirstResponder();
}

// The button's visibility flips at once; only the change of frames is animated, as the field gives
// up or regains the button's width.
void SearchBar::setShowsCancelButton(bool shows, bool animated)
{
    if (shows == m_showsCancel) return;
    m_showsCancel = shows;
    m_cancel->setHidden(!shows);
    if (animated) {
        animate(0.2, [this] { layoutSubviews(); });
    } else {
        layoutSubviews();
    }
}

void SearchBar::onCancel(cocos2d::CCObject*)
{
    // The delegate may react by taking the bar down, so the guard is held during the call. The bar
    // itself neither clears the text nor ends editing.
    CallGuard keep(this);
    tellDelegate(delegate(), SearchBarDelegate::Op_CancelButtonClicked,
                 [this](SearchBarDelegate* d) { d->searchBarCancelButtonClicked(this); });
}

// In a bar 320 by 44 with the button shown, the button is at x = 260, 60 wide, and the field
// background at 6, 248 wide. The text field starts at 34 and is 212 wide, leaving 28 on the left
// and 8 on the right. Widths are kept from going negative in a narrow bar.
void SearchBar::layoutSubviews()
{
    Size const s = bounds().size;
    m_background->setFrame(Rect(0, 0, s.width, s.height));
    float const cancelWidth = m_showsCancel ? 60 : 0;
    m_cancel->setFrame(Rect(std::max(s.width - cancelWidth, 0.f), (s.height - 30) / 2, cancelWidth, 30));
    Rect const field(6, (s.height - 30) / 2, std::max(s.width - 12 - cancelWidth, 0.f), 30);
    m_fieldBackground->setFrame(field);
    m_field->setFrame(Rect(field.minX() + 28, field.minY(), std::max(field.size.width - 36, 0.f), field.size.height));
}

Size SearchBar::sizeThatFits(Size size) const
{
    return Size(size.width, 44);
}

// Names the field callbacks the bar answers. A newly overridden textField method needs its Op here
// too.
bool SearchBar::implements(Op op) const
{
    return op == Op_ShouldBeginEditing || op == Op_DidBeginEditing || op == Op_DidEndEditing || op == Op_ShouldReturn ||
           op == Op_ShouldChangeCharacters;
}

// Passes the question on to the bar's delegate, with the range still in the field's UTF-16 units.
bool SearchBar::textFieldShouldChangeCharacters(TextField*, TextRange range, std::string const& replacement)
{
    return askDelegate(delegate(), SearchBarDelegate::Op_ShouldChangeText, true,
                       [&](SearchBarDelegate* d) { return d->searchBarShouldChangeText(this, range, replacement); });
}

bool SearchBar::textFieldShouldBeginEditing(TextField*)
{
    return askDelegate(delegate(), SearchBarDelegate::Op_ShouldBeginEditing, true,
                       [this](SearchBarDelegate* d) { return d->searchBarShouldBeginEditing(this); });
}

void SearchBar::textFieldDidBeginEditing(TextField*)
{
    tellDelegate(delegate(), SearchBarDelegate::Op_TextDidBeginEditing,
                 [this](SearchBarDelegate* d) { d->searchBarTextDidBeginEditing(this); });
}

void SearchBar::textFieldDidEndEditing(TextField*)
{
    tellDelegate(delegate(), SearchBarDelegate::Op_TextDidEndEditing,
                 [this](SearchBarDelegate* d) { d->searchBarTextDidEndEditing(this); });
}

bool SearchBar::textFieldShouldReturn(TextField*)
{
    CallGuard keep(this);
    tellDelegate(delegate(), SearchBarDelegate::Op_SearchButtonClicked,
                 [this](SearchBarDelegate* d) { d->searchBarSearchButtonClicked(this); });
    // Returning true makes TextField::returnPressed resign focus, so editing ends after the
    // delegate has heard of the search.
    return true;
}

// Reached through the notification and not through a field delegate call, after the field's text
// and caret are already updated.
void SearchBar::onTextChanged(Notification const&)
{
    tellDelegate(delegate(), SearchBarDelegate::Op_TextDidChange,
                 [this](SearchBarDelegate* d) { d->searchBarTextDidChange(this, m_field->text()); });
}

}  // namespace vk
