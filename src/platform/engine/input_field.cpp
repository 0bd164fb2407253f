/*
 * Edits one line of UTF-8 text with a caret and a selection anchor, both counted in code points
 * and turned into byte offsets only when the string is cut. Typing, backspace and forward delete
 * all end in insertText, which replaces the selection, while setText replaces the whole text. Both
 * refresh the labels before listeners hear of a change. Focus is requested from the engine, and
 * focusChanged records the result.
 */
#include "platform/engine/input_field.h"

#include <algorithm>

#include "platform/engine/engine.h"
#include "platform/engine/text.h"

namespace bs {

namespace {
// Code-point helpers on UTF-8 text.
std::vector<size_t> cpOffsets(const std::string& s) {
    // Holds the byte offset of each code point plus the total size, so a caret at the end is also
    // a valid index. "aé" gives 0, 1, 3.
    std::vector<size_t> off;
    for (size_t i = 0; i < s.size(); ++i)
        if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) off.push_back(i);
    off.push_back(s.size());
    return off;
}
int cpCount(const std::string& s) { return int(cpOffsets(s).size()) - 1; }

std::vector<std::pair<char32_t, std::string>> decode(std::string_view s) {
    std::vector<std::pair<char32_t, std::string>> out;
    size_t i = 0;
    while (i < s.size()) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        // The lead byte gives the sequence length; an unrecognised one counts as a single byte.
        // For "é" (C3 A9), 3 shifted left by 6 plus 41 gives 233.
        size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 1;
        // A sequence cut off at the end is shortened so the loop below stays inside the input.
        if (i + n > s.size()) n = s.size() - i;
        char32_t cp = n == 1 ? c : char32_t(c & (0x7F >> n));
        for (size_t k = 1; k < n; ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
        out.emplace_back(cp, std::string(s.substr(i, n)));
        i += n;
    }
    return out;
}
}  // namespace

void InputField::setText(std::string t) {
    // Cuts at a code point boundary, never inside a multi-byte character.
    if (characterLimit > 0 && cpCount(t) > characterLimit) t = t.substr(0, cpOffsets(t)[size_t(characterLimit)]);
    if (t == text_) return;
    text_ = std::move(t);
    int n = cpCount(text_);
    // A shorter text may leave caret and anchor past its end, and later edits use both as indexes.
    caret_ = std::min(caret_, n);
    anchor_ = std::min(anchor_, n);
    refreshLabels();
    onValueChanged.invoke(text_);
}

std::string InputField::displayText() const {
    // One star per code point keeps caret positions the same in masked and real text.
    if (contentType == ContentType::Password) return std::string(size_t(cpCount(text_)), '*');
    return text_;
}

bool InputField::isFocused() const { return focused_; }

void InputField::activate() {
    if (!interactable || !isActiveAndEnabled()) return;
    engine().setFocusedInputField(this);
}

void InputField::deactivate() {
    if (focused_) engine().setFocusedInputField(nullptr);
}

void InputField::focusChanged(bool focused) {
    // Repeated notifications stop here, so onEndEdit fires once per loss of focus.
    if (focused_ == focused) return;
    focused_ = focused;
    if (focused) {
        caret_ = anchor_ = cpCount(text_);
    } else {
        onEndEdit.invoke(text_);
    }
}

void InputField::setCaret(int pos, bool extend) {
    caret_ = std::clamp(pos, 0, cpCount(text_));
    if (!extend) anchor_ = caret_;
}

void InputField::selectAll() {
    anchor_ = 0;
    caret_ = cpCount(text_);
}

std::string InputField::selectedText() const {
    auto off = cpOffsets(text_);
    int a = std::min(caret_, anchor_), b = std::max(caret_, anchor_);
    return text_.substr(off[size_t(a)], off[size_t(b)] - off[size_t(a)]);
}

bool InputField::accepts(char32_t c) const {
    // Control characters, including tab and newline, are refused for every content type.
    if (c < 0x20 || c == 0x7F) return false;
    switch (contentType) {
        case ContentType::IntegerNumber: return (c >= '0' && c <= '9') || c == '-';
        case ContentType::DecimalNumber: return (c >= '0' && c <= '9') || c == '-' || c == '.';
        case ContentType::Email: return c > 0x20;
        default: return true;
    }
}

void InputField::insertText(std::string_view utf8) {
    if (readOnly || !interactable) return;
    std::string add;
    // Selected characters count as free room because they are about to be replaced. With limit 5,
    // text "hello" and two characters selected, room is 5 - (5 - 2) = 2.
    int room = characterLimit > 0 ? characterLimit - (cpCount(text_) - std::abs(caret_ - anchor_)) : 1 << 30;
    for (auto& [cp, bytes] : decode(utf8)) {
        if (room <= 0) break;
        if (!accepts(cp)) continue;
        add += bytes;
        --room;
    }
    auto off = cpOffsets(text_);
    int a = std::min(caret_, anchor_), b = std::max(caret_, anchor_);
    // With a selection, an empty insert continues and removes it; backspace and deleteForward
    // depend on this.
    if (add.empty() && a == b) return;
    std::string t = text_.substr(0, off[size_t(a)]) + add + text_.substr(off[size_t(b)]);
    int newCaret = a + cpCount(add);
    // After the swap t holds the old text, so typing "a" over a selected "a" fires no change
    // event.
    text_.swap(t);
    caret_ = anchor_ = newCaret;
    refreshLabels();
    if (text_ != t) onValueChanged.invoke(text_);
}

void InputField::backspace() {
    if (readOnly || !interactable) return;
    if (caret_ == anchor_) {
        if (caret_ == 0) return;
        // Selects the character before the caret, so the empty insert deletes exactly that one.
        anchor_ = caret_ - 1;
    }
    insertText({});
    // insertText ignores an empty insert without a selection; with one it deletes it.
}

void InputField::deleteForward() {
    if (readOnly || !interactable) return;
    if (caret_ == anchor_) {
        if (caret_ >= cpCount(text_)) return;
        // Same method as backspace, with the selection reaching one character forward.
        anchor_ = caret_ + 1;
    }
    insertText({});
}

void InputField::submit() { deactivate(); }

void InputField::OnPointerDown(const PointerEvent&) { activate(); }

void InputField::refreshLabels() {
    if (Text* t = textComponent.get()) t->text = displayText();
    // The placeholder's whole object is switched, not just its Text component.
    if (Text* p = placeholder.get()) p->gameObject().setActive(text_.empty());
}

}  // namespace bs
