/*
 * A label rendered as rich text from two translation keys. render rebuilds the HTML from the
 * current theme, translation and hover state, and is rerun on translation, on theme change and on
 * pointer enter and leave. Text interaction is turned off, so this class handles clicks and keys
 * itself and turns them into activated.
 */
#include "ui/common/link_text.h"

#include <QKeyEvent>
#include <QMouseEvent>

#include "localization/localizations.h"
#include "themes/theme_manager.h"

LinkText::LinkText(const QString &leadKey, const QString &linkKey, Style style, QWidget *parent)
    : QLabel(parent), leadKey_(leadKey), linkKey_(linkKey), style_(style) {
    setTextFormat(Qt::RichText);
    setTextInteractionFlags(Qt::NoTextInteraction);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setWordWrap(true);
    retranslate(this, [this] { render(); });
    connect(&ThemeManager::instance(), &ThemeManager::themeChanged, this, &LinkText::render);
}

void LinkText::render() {
    const AppTheme &theme = currentTheme(this);
    QColor lead = theme.bodyTextColor;
    // The lead opacity becomes the colour's alpha, which is written out as #AARRGGBB so the span
    // carries it.
    lead.setAlphaF(static_cast<float>(style_.leadOpacity));
    // "account?Sign in": a translation without a trailing space still gets one, and rich
    // text does not fold it away.
    QString leadText = t(this, leadKey_).trimmed().toHtmlEscaped();
    if (!leadText.isEmpty()) {
        leadText += QStringLiteral("&nbsp;");
    }
    // The link text is escaped but, unlike the lead, not trimmed.
    const QString linkText = t(this, linkKey_).toHtmlEscaped();
    const bool underline = style_.underline || hovered_;
    QFont font = this->font();
    font.setPixelSize(style_.linkPixelSize);
    // The pixel size is set on the widget's font, so the lead text takes it as well.
    setFont(font);
    // With a gap of 6, a 6 px non-breaking space is added after the lead's own separating space.
    setText(QStringLiteral("<span style=\"color: %1;\">%2</span>%3"
                           "<span style=\"color: %4; font-weight: %5; %6\">%7</span>")
                .arg(lead.name(QColor::HexArgb), leadText,
                     style_.gap > 0 ? QStringLiteral("<span style=\"font-size: %1px;\">&nbsp;</span>").arg(style_.gap)
                                    : QString(),
                     theme.colorScheme.primary.name())
                .arg(style_.linkWeight)
                .arg(underline ? QStringLiteral("text-decoration: underline;") : QString(), linkText));
    // The accessible name uses the raw, unescaped texts joined without a separator.
    setAccessibleName(t(this, leadKey_) + t(this, linkKey_));
}

void LinkText::enterEvent(QEnterEvent *event) {
    hovered_ = true;
    render();
    QLabel::enterEvent(event);
}

void LinkText::leaveEvent(QEvent *event) {
    hovered_ = false;
    render();
    QLabel::leaveEvent(event);
}

void LinkText::mouseReleaseEvent(QMouseEvent *event) {
    // A release only counts inside the label, so dragging off before releasing cancels the tap.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        Q_EMIT activated();
        return;
    }
    QLabel::mouseReleaseEvent(event);
}

void LinkText::keyPressEvent(QKeyEvent *event) {
    // Return, Enter and Space are consumed here; every other key goes to QLabel.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space) {
        Q_EMIT activated();
        return;
    }
    QLabel::keyPressEvent(event);
}
