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
    lead.setAlphaF(static_cast<float>(style_.leadOpacity));
    const QString leadText = t(this, leadKey_).toHtmlEscaped();
    const QString linkText = t(this, linkKey_).toHtmlEscaped();
    setText(QStringLiteral("<span style=\"color: %1;\">%2</span>%3"
                           "<span style=\"color: %4; font-weight: %5; font-size: %6px; %7\">%8</span>")
                .arg(lead.name(QColor::HexArgb), leadText,
                     style_.gap > 0 ? QStringLiteral("<span style=\"font-size: %1px;\">&nbsp;</span>").arg(style_.gap)
                                    : QString(),
                     theme.colorScheme.primary.name())
                .arg(style_.linkWeight)
                .arg(style_.linkPixelSize)
                .arg(style_.underline ? QStringLiteral("text-decoration: underline;") : QString(), linkText));
    setAccessibleName(t(this, leadKey_) + t(this, linkKey_));
}

void LinkText::mouseReleaseEvent(QMouseEvent *event) {
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        Q_EMIT activated();
        return;
    }
    QLabel::mouseReleaseEvent(event);
}

void LinkText::keyPressEvent(QKeyEvent *event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space) {
        Q_EMIT activated();
        return;
    }
    QLabel::keyPressEvent(event);
}
