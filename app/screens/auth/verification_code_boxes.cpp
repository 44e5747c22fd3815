#include "screens/auth/verification_code_boxes.h"

namespace {

QString digitsOf(const QString &text) {
    QString digits;
    for (QChar c : text) {
        if (c >= u'0' && c <= u'9') {
            digits += c;
        }
    }
    return digits;
}

}  // namespace

VerificationCodeBoxes::VerificationCodeBoxes() {
    for (int i = 0; i < count; ++i) {
        m_boxes.append(QString());
    }
}

void VerificationCodeBoxes::onChanged(int index, const QString &text) {
    if (index < 0 || index >= count) {
        return;
    }
    const QString digits = digitsOf(text);
    if (digits.size() > 1) {
        applyPaste(index, digits);
        return;
    }
    if (digits.isEmpty()) {
        m_boxes[index].clear();
        if (index > 0) {
            m_focus = index - 1;
        }
        return;
    }
    m_boxes[index] = digits;
    m_focus = index + 1 < count ? std::optional<int>(index + 1) : std::nullopt;
}

void VerificationCodeBoxes::onBackspace(int index) {
    if (index <= 0 || index >= count || !m_boxes.at(index).isEmpty()) {
        return;
    }
    m_focus = index - 1;
    m_boxes[index - 1].clear();
}

void VerificationCodeBoxes::applyPaste(int start, const QString &text) {
    const QString digits = digitsOf(text);
    if (digits.isEmpty() || start < 0 || start >= count) {
        return;
    }
    int next = start;
    for (QChar c : digits) {
        if (next >= count) {
            break;
        }
        m_boxes[next++] = QString(c);
    }
    for (int i = next; i < count; ++i) {
        m_boxes[i].clear();
    }
    const qsizetype target = start + digits.size();
    m_focus = target < count ? std::optional<int>(int(target)) : std::nullopt;
}

std::optional<int> VerificationCodeBoxes::code() const {
    const QString joined = m_boxes.join(QString());
    if (joined.size() != count) {
        return std::nullopt;
    }
    return joined.toInt();
}
