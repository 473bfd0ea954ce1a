/*
 * An editable label that takes text and caret commands from CCIMEDispatcher while it is attached.
 * The text is UTF-8 in m_sInputText, while the caret and the length limit count characters, so
 * edits convert between the two through ccUtf8PrefixBytes(). Changes to the text go through
 * setString(), which renders it again and puts the caret at the end; editing code therefore sets
 * the caret afterwards. A delegate may veto attaching, detaching and edits by returning true.
 * Touches, the selection's band and the caret work just while the field is attached.
 */
#include "CCTextFieldTTF.h"

#include <algorithm>
#include <cmath>

#include "CCDirector.h"
#include "CCIMEDispatcher.h"
#include "CCRenderer.h"
#include "CCTouchDispatcher.h"
#include "label/text_renderer.h"

namespace cocos2d {

namespace {
bool isContinuation(unsigned char c)
{
    // Bytes after the first of a UTF-8 character have the form 10xxxxxx. In C3 A9, A9 & C0 is 80
    // and so a continuation, while C3 & C0 is C0 and starts a character.
    return (c & 0xC0) == 0x80;
}

// A rectangle of one colour blended over what is drawn (the caret, the selection's band).
void drawFlatRect(CCRenderer* renderer, float left, float bottom, float right, float top, const ccColor4B& color)
{
    const ccVertex2F corners[4] = {{left, bottom}, {right, bottom}, {left, top}, {right, top}};
    const ccColor4B colors[4] = {color, color, color, color};
    renderer->drawColorQuad(corners, colors, ccBlendFunc{0x0302 /* SRC_ALPHA */, 0x0303 /* ONE_MINUS_SRC_ALPHA */});
}

// The request borrows the character pointers of shown and fontName, so both strings must outlive
// it. Width, height and font size lose their fractions.
text::TextRequest layoutRequest(const std::string& shown, const CCSize& dimensions, CCTextAlignment alignment,
                                const std::string& fontName, float fontSize)
{
    text::TextRequest request;
    request.text = shown.c_str();
    request.width = static_cast<int>(dimensions.width);
    request.height = static_cast<int>(dimensions.height);
    request.align = alignment == CCTextAlignmentLeft    ? text::kHAlignLeft
                    : alignment == CCTextAlignmentRight ? text::kHAlignRight
                                                        : text::kHAlignCenter;
    request.fontName = fontName.c_str();
    request.fontSize = static_cast<int>(fontSize);
    request.contentScale = CC_CONTENT_SCALE_FACTOR();
    return request;
}
}  // namespace

// Counts code points: a letter followed by a combining accent is two characters.
int ccUtf8Length(const std::string& text)
{
    int n = 0;
    for (unsigned char c : text) {
        if (!isContinuation(c)) ++n;
    }
    return n;
}

// Gives the byte offset at which the given character starts, so a cut never splits one. For the
// bytes 61 C3 A9 62 and 2 characters it returns 3; a count past the end gives the full size, and
// zero or less gives 0.
size_t ccUtf8PrefixBytes(const std::string& text, int characters)
{
    if (characters <= 0) return 0;
    int seen = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (!isContinuation(static_cast<unsigned char>(text[i]))) {
            if (seen == characters) return i;
            ++seen;
        }
    }
    return text.size();
}

CCTextFieldTTF::CCTextFieldTTF()
    : m_ColorSpaceHolder(ccc3(127, 127, 127)), m_nMaxLength(kDefaultMaxLength), m_pDelegate(nullptr)
{
}

CCTextFieldTTF::~CCTextFieldTTF() = default;

CCTextFieldTTF* CCTextFieldTTF::textFieldWithPlaceHolder(const char* placeholder, const CCSize& dimensions,
                                                         CCTextAlignment alignment, const char* fontName,
                                                         float fontSize)
{
    CCTextFieldTTF* field = new CCTextFieldTTF();
    if (field->initWithPlaceHolder(placeholder, dimensions, alignment, fontName, fontSize)) {
        field->autorelease();
        return field;
    }
    delete field;
    return nullptr;
}

CCTextFieldTTF* CCTextFieldTTF::textFieldWithPlaceHolder(const char* placeholder, const char* fontName, float fontSize)
{
    CCTextFieldTTF* field = new CCTextFieldTTF();
    if (field->initWithPlaceHolder(placeholder, fontName, fontSize)) {
        field->autorelease();
        return field;
    }
    delete field;
    return nullptr;
}

bool CCTextFieldTTF::initWithPlaceHolder(const char* placeholder, const CCSize& dimensions, CCTextAlignment alignment,
                                         const char* fontName, float fontSize)
{
    m_sPlaceHolder = placeholder ? placeholder : "";
    return CCLabelTTF::initWithString("", dimensions, alignment, fontName, fontSize);
}

bool CCTextFieldTTF::initWithPlaceHolder(const char* placeholder, const char* fontName, float fontSize)
{
    m_sPlaceHolder = placeholder ? placeholder : "";
    return CCLabelTTF::initWithString("", fontName, fontSize);
}

bool CCTextFieldTTF::attachWithIME()
{
    showCaret();
    return CCIMEDelegate::attachWithIME();
}

bool CCTextFieldTTF::detachWithIME()
{
    return CCIMEDelegate::detachWithIME();
}

void CCTextFieldTTF::didAttachWithIME()
{
    updateTouches();
}

void CCTextFieldTTF::didDetachWithIME()
{
    // A selection does not outlast the attachment.
    m_bAllSelected = false;
    updateTouches();
}

void CCTextFieldTTF::onEnter()
{
    CCLabelTTF::onEnter();
    updateTouches();
}

void CCTextFieldTTF::onExit()
{
    // The base class goes first, so the field no longer counts as running when updateTouches()
    // checks, and it is taken off the touch dispatcher.
    CCLabelTTF::onExit();
    updateTouches();
}

void CCTextFieldTTF::updateTouches()
{
    // The dispatcher retains its delegates: the field leaves it whenever it leaves the stage.
    const bool want = getIsRunning() && CCIMEDispatcher::sharedDispatcher()->attachedDelegate() == this;
    // m_bTouches records whether the field is registered, so adding and removing stay paired
    // however often this is called.
    if (want == m_bTouches) return;
    m_bTouches = want;
    if (want) {
        // The last argument makes the field swallow the touches it claims.
        CCTouchDispatcher::sharedDispatcher()->addTargetedDelegate(this, kTouchPriority, true);
    } else {
        CCTouchDispatcher::sharedDispatcher()->removeDelegate(this);
    }
}

bool CCTextFieldTTF::ccTouchBegan(CCTouch* touch, CCEvent*)
{
    if (CCIMEDispatcher::sharedDispatcher()->attachedDelegate() != this || !getIsVisible()) return false;
    const CCPoint p = convertTouchToNodeSpace(touch);
    const CCSize size = getContentSize();
    // Touches outside the field's box are not claimed and go on to other delegates.
    return p.x >= 0 && p.y >= 0 && p.x <= size.width && p.y <= size.height;
}

void CCTextFieldTTF::ccTouchEnded(CCTouch* touch, CCEvent*)
{
    // The field may have lost the keyboard between the touch's start and its end.
    if (CCIMEDispatcher::sharedDispatcher()->attachedDelegate() == this) setCaretAt(convertTouchToNodeSpace(touch));
}

bool CCTextFieldTTF::canAttachWithIME()
{
    // The delegate's answer is a veto: true means do not attach.
    return m_pDelegate ? !m_pDelegate->onTextFieldAttachWithIME(this) : true;
}

bool CCTextFieldTTF::canDetachWithIME()
{
    // Here too, true from the delegate refuses, and the field keeps the keyboard.
    return m_pDelegate ? !m_pDelegate->onTextFieldDetachWithIME(this) : true;
}

int CCTextFieldTTF::getCharCount() const
{
    return ccUtf8Length(m_sInputText);
}

void CCTextFieldTTF::setCaret(int characters)
{
    // Positions run from 0, before the first character, to getCharCount(), after the last;
    // anything outside is clamped, so callers may pass the caret plus or minus one unchecked.
    m_nCaret = characters < 0 ? 0 : characters > getCharCount() ? getCharCount() : characters;
    m_bAllSelected = false;
    showCaret();
}

bool CCTextFieldTTF::setCaretAt(const CCPoint& local)
{
    // With no text the label shows the placeholder, and a hit test against that would give a
    // meaningless index.
    if (m_sInputText.empty()) {
        setCaret(0);
        return true;
    }
    const text::TextRequest request =
        layoutRequest(m_sInputText, m_tDimensions, m_eAlignment, m_sFontName, m_fFontSize);
    text::CaretSpot spot;
    size_t index = 0;
    // The first call is there for the bitmap's height, needed because node y runs up from the
    // bottom and bitmap y down from the top. With a height of 40 and local.y of 30.5, the row is
    // floor(9.5) = 9.
    if (!text::caretSpotAt(request, 0, spot) ||
        !text::caretIndexAt(request, static_cast<int>(std::floor(local.x)),
                            static_cast<int>(std::floor(static_cast<float>(spot.bitmapHeight) - local.y)), index)) {
        return false;
    }
    setCaret(static_cast<int>(index));
    return true;
}

void CCTextFieldTTF::selectAll()
{
    if (m_sInputText.empty()) return;
    setCaret(getCharCount());
    // Set after setCaret(), which clears the flag.
    m_bAllSelected = true;
}

void CCTextFieldTTF::moveCaret(CCCaretMove move)
{
    // With everything selected, a move just collapses the selection: left and home go to the
    // start, right and end to the end.
    if (m_bAllSelected) {
        setCaret(move == kCCCaretLeft || move == kCCCaretHome ? 0 : getCharCount());
        return;
    }
    switch (move) {
    case kCCCaretLeft: setCaret(m_nCaret - 1); break;
    case kCCCaretRight: setCaret(m_nCaret + 1); break;
    case kCCCaretHome: setCaret(0); break;
    case kCCCaretEnd: setCaret(getCharCount()); break;
    }
}

// Inserts text at the caret, replacing a selection, and treats a line break as the end of input.
// The text needs no terminator, since len gives its size in bytes.
void CCTextFieldTTF::insertText(const char* text, int len)
{
    if (!text || len <= 0) return;
    std::string insert(text, static_cast<size_t>(len));
    const size_t newline = insert.find('\n');
    const bool closes = newline != std::string::npos;
    // The break and what follows it are dropped: "ab\ncd" inserts "ab" and then closes the field.
    if (closes) insert.erase(newline);

    showCaret();
    if (!insert.empty()) {
        // If the delegate refuses to delete the selection, the whole insertion is given up, a line
        // break included.
        if (m_bAllSelected && !eraseSelection(false)) return;
        if (m_pDelegate && m_pDelegate->onTextFieldInsertText(this, insert.c_str(), static_cast<int>(insert.size()))) {
            return;
        }
        // What does not fit is cut at a character boundary. With a limit of 10 and 8 characters
        // present, room is 2 and "héllo" becomes "hé", which is 3 bytes; a room of zero or less
        // leaves nothing.
        const int room = m_nMaxLength - getCharCount();
        insert.resize(ccUtf8PrefixBytes(insert, room));
        if (!insert.empty()) {
            // Remembered because setString() moves the caret to the end. After a deleted selection
            // it is 0.
            const int caret = m_nCaret;
            std::string text2 = m_sInputText;
            text2.insert(ccUtf8PrefixBytes(text2, caret), insert);
            setString(text2.c_str());
            setCaret(caret + ccUtf8Length(insert));
        }
    }
    if (!closes) return;
    // The line break is offered by itself; a delegate that returns true keeps the field attached.
    if (m_pDelegate && m_pDelegate->onTextFieldInsertText(this, "\n", 1)) return;
    detachWithIME();
}

void CCTextFieldTTF::deleteBackward()
{
    showCaret();
    if (m_bAllSelected) {
        eraseSelection(false);
    } else if (m_nCaret > 0) {
        eraseCharacter(m_nCaret - 1, false);
    }
}

void CCTextFieldTTF::deleteForward()
{
    showCaret();
    if (m_bAllSelected) {
        eraseSelection(true);
    } else if (m_nCaret < getCharCount()) {
        eraseCharacter(m_nCaret, true);
    }
}

// Removes the character at the index unless the delegate vetoes it. The caret ends at that index,
// which is one step back for a backward delete (called with the caret minus one) and no move for a
// forward one.
void CCTextFieldTTF::eraseCharacter(int index, bool forward)
{
    const size_t start = ccUtf8PrefixBytes(m_sInputText, index);
    // The distance between two character starts covers multi-byte characters: in the bytes 61 C3
    // A9 62, index 1 spans offsets 1 to 3.
    const size_t end = ccUtf8PrefixBytes(m_sInputText, index + 1);
    const std::string removed = m_sInputText.substr(start, end - start);
    const int len = static_cast<int>(removed.size());
    if (m_pDelegate && (forward ? m_pDelegate->onTextFieldDeleteForward(this, removed.c_str(), len)
                                : m_pDelegate->onTextFieldDeleteBackward(this, removed.c_str(), len))) {
        return;
    }
    std::string rest = m_sInputText;
    rest.erase(start, end - start);
    setString(rest.c_str());
    setCaret(index);
}

// The selection is always the whole text, so deleting it empties the field. Returns false when the
// delegate vetoes, with text and selection unchanged.
bool CCTextFieldTTF::eraseSelection(bool forward)
{
    const std::string removed = m_sInputText;
    const int len = static_cast<int>(removed.size());
    if (m_pDelegate && (forward ? m_pDelegate->onTextFieldDeleteForward(this, removed.c_str(), len)
                                : m_pDelegate->onTextFieldDeleteBackward(this, removed.c_str(), len))) {
        return false;
    }
    setString("");
    return true;
}

// Replaces the text, drops the selection and renders again. An empty text renders the placeholder,
// yet m_sString stays empty, so the placeholder is never taken for input.
void CCTextFieldTTF::setString(const char* text)
{
    m_sInputText = text ? text : "";
    m_sString = m_sInputText;
    m_nCaret = getCharCount();
    m_bAllSelected = false;
    renderString(m_sInputText.empty() ? m_sPlaceHolder : m_sInputText);
}

void CCTextFieldTTF::setPlaceHolder(const char* text)
{
    m_sPlaceHolder = text ? text : "";
    // While there is text the new placeholder is just stored, and setString() renders it once the
    // text is empty.
    if (m_sInputText.empty()) renderString(m_sPlaceHolder);
}

void CCTextFieldTTF::draw()
{
    // A delegate that returns true replaces the whole drawing, the selection's band and the caret
    // included.
    if (m_pDelegate && m_pDelegate->onDraw(this)) return;
    // Drawn before the text so that the band lies beneath it; the caret comes last, on top.
    drawSelection();
    if (!m_sInputText.empty()) {
        CCLabelTTF::draw();
    } else {
        // The placeholder borrows the label's colour for one draw, and the real one is put back at
        // once.
        const ccColor3B color = getColor();
        setColor(m_ColorSpaceHolder);
        CCLabelTTF::draw();
        setColor(color);
    }
    drawCaret();
}

// Finds the place of the caret before the given character of the shown text, as a bar 2 units wide
// in node space. The layout measures from the top, so y is turned over: a bitmap height of 40, a
// top of 5 and a height of 20 put the bottom edge at 15.
bool CCTextFieldTTF::caretRect(const std::string& shown, int index, CCRect& out) const
{
    const text::TextRequest request = layoutRequest(shown, m_tDimensions, m_eAlignment, m_sFontName, m_fFontSize);
    text::CaretSpot spot;
    if (!text::caretSpotAt(request, static_cast<size_t>(index), spot)) return false;
    out = CCRect(static_cast<float>(spot.x), static_cast<float>(spot.bitmapHeight - spot.top - spot.height), 2.f,
                 static_cast<float>(spot.height));
    return true;
}

// A light band under the selected text, from the caret's place before it to the one after it.
void CCTextFieldTTF::drawSelection()
{
    CCRenderer* renderer = CCRenderer::current();
    if (!m_bAllSelected || !renderer || CCIMEDispatcher::sharedDispatcher()->attachedDelegate() != this) return;
    CCRect first, last;
    if (!caretRect(m_sInputText, 0, first) || !caretRect(m_sInputText, getCharCount(), last)) return;
    // Taking the lower bottom and the higher top covers both caret places even if their heights
    // differ. At an opacity of 255 the band's alpha is 114.
    drawFlatRect(renderer, first.origin.x, std::min(first.origin.y, last.origin.y), last.origin.x,
                 std::max(CCRect::CCRectGetMaxY(first), CCRect::CCRectGetMaxY(last)),
                 ccColor4B{96, 144, 255, static_cast<uint8_t>(getOpacity() * 0.45f)});
}

void CCTextFieldTTF::drawCaret()
{
    if (CCIMEDispatcher::sharedDispatcher()->attachedDelegate() != this) return;
    // The blink runs on the frame clock, once a frame however often the field is drawn.
    CCDirector* director = CCDirector::sharedDirector();
    // A second draw in the same frame finds the frame number unchanged and adds no time, so the
    // blink does not speed up.
    if (director->getTotalFrames() != m_uCaretFrame) {
        m_uCaretFrame = director->getTotalFrames();
        m_fCaretClock += director->getDeltaTime();
    }
    // Shown in the first half of each second of the clock: at 2.3 the remainder 0.3 draws the
    // caret, at 2.7 it is hidden.
    if (std::fmod(m_fCaretClock, 1.f) >= 0.5f) return;
    CCRenderer* renderer = CCRenderer::current();
    if (!renderer) return;
    const std::string& shown = m_sInputText.empty() ? m_sPlaceHolder : m_sInputText;
    // Before the placeholder, else at the caret.
    const int index = m_sInputText.empty() ? 0 : m_nCaret;
    // The layout query runs again when the text or the index changes, not at each draw. A failed
    // query is remembered too, through found, so it is not repeated every frame.
    if (!m_caret.known || m_caret.index != index || m_caret.shown != shown) {
        m_caret.found = caretRect(shown, index, m_caret.rect);
        m_caret.shown = shown;
        m_caret.index = index;
        m_caret.known = true;
    }
    if (!m_caret.found) return;
    const CCRect& caret = m_caret.rect;
    const ccColor3B& c = getColor();
    drawFlatRect(renderer, caret.origin.x, caret.origin.y, caret.origin.x + caret.size.width,
                 caret.origin.y + caret.size.height, ccColor4B{c.r, c.g, c.b, getOpacity()});
}

}  // namespace cocos2d
