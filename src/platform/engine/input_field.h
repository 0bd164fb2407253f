#pragma once
// A one-line text entry. A press focuses it; typed text (from the frontend's
// text events, or the test's injectText) goes to the focused field; Return or
// a press elsewhere ends the edit.

#include <string>
#include <string_view>

#include "platform/engine/component.h"
#include "platform/engine/event.h"
#include "platform/engine/pointer_event.h"

namespace bs {

class Text;

enum class ContentType { Standard, Password, Email, IntegerNumber, DecimalNumber };

class InputField : public Component {
public:
    ContentType contentType = ContentType::Standard;
    /// 0 = no limit; counted in UTF-8 code points.
    int characterLimit = 0;
    bool interactable = true;
    bool readOnly = false;
    /// Shown while the text is empty (not owned).
    Ref<Text> placeholder;
    /// Shows the text (masked for passwords) (not owned).
    Ref<Text> textComponent;
    Event<const std::string&> onValueChanged;
    Event<const std::string&> onEndEdit;

    const std::string& text() const { return text_; }
    /// Sets the text (clipped to the limit), fires onValueChanged when it changed.
    void setText(std::string t);
    /// What a frontend draws: the text, or '*' per character for passwords.
    std::string displayText() const;

    bool isFocused() const;
    void activate();
    void deactivate();

    /// Caret and selection, in code points. selectionAnchor == caret means no selection.
    int caret() const { return caret_; }
    int selectionAnchor() const { return anchor_; }
    void setCaret(int pos, bool extendSelection = false);
    void selectAll();
    std::string selectedText() const;

    // Editing (frontend use; also what typed text does).
    void insertText(std::string_view utf8);
    void backspace();
    void deleteForward();
    void submit();

    void OnPointerDown(const PointerEvent&) override;

    /// Engine use: focus change notifications.
    void focusChanged(bool focused);

private:
    bool accepts(char32_t c) const;
    void refreshLabels();
    std::string text_;
    int caret_ = 0;
    int anchor_ = 0;
    bool focused_ = false;
};

}  // namespace bs
