#pragma once

#include <QString>
#include <QStringList>
#include <optional>

// The six one-digit boxes of the e-mail verification page, without widgets:
// typing, backspace and paste spreading, and which box has the focus after.
class VerificationCodeBoxes {
public:
    static constexpr int count = 6;

    VerificationCodeBoxes();

    // The text of box i changed to `text` (typing or a paste into that box).
    void onChanged(int index, const QString &text);
    // Backspace in box i: when it is empty, step back and clear the previous box.
    void onBackspace(int index);
    // Spreads the digits of `text` from box `start` onwards.
    void applyPaste(int start, const QString &text);

    QString box(int index) const { return m_boxes.at(index); }
    QStringList boxes() const { return m_boxes; }
    // The box that should have the focus; nothing means the focus is removed.
    std::optional<int> focus() const { return m_focus; }
    void setFocus(std::optional<int> index) { m_focus = index; }

    // The code when all six boxes hold a digit, read as one decimal number.
    std::optional<int> code() const;

private:
    QStringList m_boxes;
    std::optional<int> m_focus;
};
