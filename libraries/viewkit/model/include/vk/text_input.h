#pragma once
// Text entry: a one-line field, a text view of several lines with a placeholder, and a search
// bar around a field. Text is kept as UTF-8 and counted in UTF-16 units, as the delegates see
// it; typed text that is not valid UTF-8 loses its ill-formed bytes, and deleting backwards
// takes the whole character before the caret, never half of a surrogate pair. A tap gives the
// view the focus (the window's first responder), which raises the keyboard; a tap on a one-line
// field that has it puts the caret at the place nearest to the tap.
#include <string>

#include "vk/font.h"
#include "vk/label.h"
#include "vk/notification_center.h"
#include "vk/view.h"
#include "vk/weak.h"

namespace vk {

class Button;
class ImageView;

// A range of the text in UTF-16 units.
struct TextRange {
    size_t location = 0;
    size_t length = 0;
};

class TextInputView : public View {
public:
    std::string const& text() const { return m_text; }
    // Sets the text without asking the delegate.
    void setText(std::string const& text);
    // In UTF-16 units.
    size_t length() const;
    std::string const& placeholder() const { return m_placeholder; }
    void setPlaceholder(std::string const& placeholder);
    Font const& font() const { return m_font; }
    void setFont(Font const& font);
    Color const& textColor() const { return m_textColor; }
    void setTextColor(Color const& color);
    TextAlignment textAlignment() const { return m_alignment; }
    void setTextAlignment(TextAlignment alignment);
    // Shown as bullets; the dump shows bullets too.
    bool isSecureTextEntry() const { return m_secure; }
    void setSecureTextEntry(bool secure);
    bool isEnabled() const { return m_enabled; }
    void setEnabled(bool enabled);
    bool isEditing() const { return isFirstResponder(); }
    // What is drawn: the text (bullets when secure), else the placeholder.
    std::string displayText() const;
    bool showsPlaceholder() const { return m_text.empty(); }

    // Where typing goes, in UTF-16 units from the start (never inside a surrogate pair); setting
    // the text puts it at the end, set values are clamped.
    size_t caret() const { return m_caret; }
    void setCaret(size_t units);
    // The caret place nearest to a point of the view: in a text of several lines, on the line
    // under the point (the first or last line above or below the text).
    size_t caretAt(Point point) const;
    // Where a caret before UTF-16 position `units` of a text of several lines stands in the
    // view: its x and the top of its line (the text is wrapped at the width inside 8 points
    // of room on each side).
    Point textCaretSpot(size_t units) const;
    // Where a caret before UTF-16 position `units` of displayText() stands in the view: its x
    // (one-line fields; the start of the text box for a text that shows its placeholder).
    float caretX(size_t units) const;

    // From the keyboard, at the caret. A line break is the return key. The caret keys move it
    // a character left or right (`CaretMove`) or to either end; the delete key takes the
    // character after it.
    enum CaretMove { Caret_Left, Caret_Right, Caret_Home, Caret_End };
    void insertText(std::string const& utf8);
    void deleteBackward();
    void deleteForward();
    void moveCaret(CaretMove move);
    // Selects the whole text while the view has the focus: typing replaces it, backspace and
    // the delete key erase it, a caret key ends the selection at its start (Left, Home) or its
    // end (Right, End); a tap, setting the text or losing the focus ends it too.
    void selectAll();
    bool isAllSelected() const { return m_allSelected; }

    bool canBecomeFirstResponder() const override { return m_enabled; }
    void describe(ViewDescription& out) const override;
    void touchesEnded(Touch const& touch) override;

protected:
    TextInputView();
    bool wantsKeyboard() const override { return true; }
    bool keepsTouchesFromAncestors() const override { return true; }
    // The delegate's say on a change of `range` into `replacement`.
    virtual bool shouldChange(TextRange range, std::string const& replacement) { return true; }
    virtual void didChange() {}
    // The return key: true when handled, false to insert a line break.
    virtual bool returnPressed() { return true; }
    // Replaces and reports, after asking.
    bool replace(TextRange range, std::string const& replacement);
    void endSelection();

private:
    std::string m_text;
    std::string m_placeholder;
    Font m_font = Font::system(17);
    Color m_textColor = Color::black();
    TextAlignment m_alignment = TextAlignment_Left;
    bool m_secure = false;
    bool m_enabled = true;
    size_t m_caret = 0;
    bool m_allSelected = false;
    // UTF-16 units of the character before the caret and of the one after it (2 for a
    // character outside the basic plane); the caret is not at that end.
    size_t unitsBeforeCaret() const;
    size_t unitsAfterCaret() const;
};

class TextField;

class TextFieldDelegate : public WeakTarget {
public:
    enum Op {
        Op_ShouldBeginEditing,
        Op_DidBeginEditing,
        Op_ShouldEndEditing,
        Op_DidEndEditing,
        Op_ShouldChangeCharacters,
        Op_ShouldReturn,
    };
    // Which of the operations below the delegate implements; the field asks before it calls.
    virtual bool implements(Op op) const { return false; }
    virtual bool textFieldShouldBeginEditing(TextField* field) { return true; }
    virtual void textFieldDidBeginEditing(TextField* field) {}
    virtual bool textFieldShouldEndEditing(TextField* field) { return true; }
    virtual void textFieldDidEndEditing(TextField* field) {}
    virtual bool textFieldShouldChangeCharacters(TextField* field, TextRange range, std::string const& replacement)
    {
        return true;
    }
    // Unimplemented, the return key ends the editing.
    virtual bool textFieldShouldReturn(TextField* field) { return true; }
};

extern const char* const kTextFieldTextDidChangeNotification;  // "vk.textFieldTextDidChange"
extern const char* const kTextViewTextDidChangeNotification;   // "vk.textViewTextDidChange"

enum TextBorderStyle {
    TextBorderStyle_None,
    TextBorderStyle_Line,
    TextBorderStyle_RoundedRect,
};

class TextField : public TextInputView {
public:
    // Autoreleased.
    static TextField* create(Rect const& frame = Rect());
    const char* className() const override { return "TextField"; }

    TextFieldDelegate* delegate() const { return m_delegate.get(); }
    void setDelegate(TextFieldDelegate* delegate) { m_delegate.set(delegate); }
    TextBorderStyle borderStyle() const { return m_border; }
    void setBorderStyle(TextBorderStyle style);
    // Room between the border and the text, with the left padding.
    EdgeInsets textInsets() const;
    // Blank room left of the text (a padding view of that width), whatever the border.
    float leftPadding() const { return m_leftPadding; }
    void setLeftPadding(float points) { m_leftPadding = points >= 0 ? points : 0; }

protected:
    TextField() = default;
    bool shouldBecomeFirstResponder() override;
    void didBecomeFirstResponder() override;
    bool shouldResignFirstResponder() override;
    void didResignFirstResponder() override;
    bool shouldChange(TextRange range, std::string const& replacement) override;
    void didChange() override;
    bool returnPressed() override;

private:
    Weak<TextFieldDelegate> m_delegate;
    TextBorderStyle m_border = TextBorderStyle_None;
    float m_leftPadding = 0;
};

class TextView;

class TextViewDelegate : public WeakTarget {
public:
    enum Op {
        Op_ShouldBeginEditing,
        Op_DidBeginEditing,
        Op_ShouldEndEditing,
        Op_DidEndEditing,
        Op_ShouldChangeText,
        Op_DidChange,
    };
    virtual bool implements(Op op) const { return false; }
    virtual bool textViewShouldBeginEditing(TextView* view) { return true; }
    virtual void textViewDidBeginEditing(TextView* view) {}
    virtual bool textViewShouldEndEditing(TextView* view) { return true; }
    virtual void textViewDidEndEditing(TextView* view) {}
    virtual bool textViewShouldChangeText(TextView* view, TextRange range, std::string const& replacement)
    {
        return true;
    }
    virtual void textViewDidChange(TextView* view) {}
};

// Several lines, wrapped at the width; the return key types a line break.
class TextView : public TextInputView {
public:
    static TextView* create(Rect const& frame = Rect());
    const char* className() const override { return "TextView"; }

    TextViewDelegate* delegate() const { return m_delegate.get(); }
    void setDelegate(TextViewDelegate* delegate) { m_delegate.set(delegate); }
    bool isEditable() const { return isEnabled(); }
    void setEditable(bool editable) { setEnabled(editable); }

protected:
    TextView();
    bool shouldBecomeFirstResponder() override;
    void didBecomeFirstResponder() override;
    bool shouldResignFirstResponder() override;
    void didResignFirstResponder() override;
    bool shouldChange(TextRange range, std::string const& replacement) override;
    void didChange() override;
    bool returnPressed() override { return false; }

private:
    Weak<TextViewDelegate> m_delegate;
};

class SearchBar;

class SearchBarDelegate : public WeakTarget {
public:
    enum Op {
        Op_ShouldBeginEditing,
        Op_TextDidBeginEditing,
        Op_TextDidEndEditing,
        Op_TextDidChange,
        Op_SearchButtonClicked,
        Op_ShouldChangeText,
        Op_CancelButtonClicked,
    };
    virtual bool implements(Op op) const { return false; }
    virtual bool searchBarShouldBeginEditing(SearchBar* bar) { return true; }
    // Asked before typed text, a deletion (empty replacement) or the return key ("\n") changes
    // the field; false refuses the change.
    virtual bool searchBarShouldChangeText(SearchBar* bar, TextRange range, std::string const& replacement)
    {
        return true;
    }
    virtual void searchBarCancelButtonClicked(SearchBar* bar) {}
    virtual void searchBarTextDidBeginEditing(SearchBar* bar) {}
    virtual void searchBarTextDidEndEditing(SearchBar* bar) {}
    virtual void searchBarTextDidChange(SearchBar* bar, std::string const& text) {}
    virtual void searchBarSearchButtonClicked(SearchBar* bar) {}
};

// A bar 44 points high holding a rounded search field; the return key is the search key,
// which ends the editing after telling the delegate. A cancel button (a direct subview) shows
// at the right end on request; the field gives it room.
class SearchBar : public View, private TextFieldDelegate {
public:
    static SearchBar* create(Rect const& frame = Rect());
    const char* className() const override { return "SearchBar"; }
    void describe(ViewDescription& out) const override;

    SearchBarDelegate* delegate() const { return m_delegate.get(); }
    void setDelegate(SearchBarDelegate* delegate) { m_delegate.set(delegate); }
    std::string const& text() const;
    void setText(std::string const& text);
    void setPlaceholder(std::string const& placeholder);
    TextField* textField() const { return m_field; }
    ImageView* backgroundView() const { return m_background; }
    // "Cancel"; hidden until shown.
    Button* cancelButton() const { return m_cancel; }
    bool showsCancelButton() const { return m_showsCancel; }
    // Animated: the field narrows or widens over 0.2 s.
    void setShowsCancelButton(bool shows, bool animated = false);

    bool canBecomeFirstResponder() const override { return true; }
    // The field takes the focus.
    bool becomeFirstResponder() override;
    bool resignFirstResponder() override;
    void layoutSubviews() override;
    Size sizeThatFits(Size size) const override;

protected:
    SearchBar();
    ~SearchBar() override;

private:
    bool implements(Op op) const override;
    bool textFieldShouldBeginEditing(TextField* field) override;
    void textFieldDidBeginEditing(TextField* field) override;
    void textFieldDidEndEditing(TextField* field) override;
    bool textFieldShouldReturn(TextField* field) override;
    bool textFieldShouldChangeCharacters(TextField* field, TextRange range, std::string const& replacement) override;
    void onTextChanged(Notification const& notification);
    void onCancel(cocos2d::CCObject* sender);

    Weak<SearchBarDelegate> m_delegate;
    ImageView* m_background = nullptr;  // subviews
    ImageView* m_fieldBackground = nullptr;
    TextField* m_field = nullptr;
    Button* m_cancel = nullptr;
    bool m_showsCancel = false;
};

}  // namespace vk
