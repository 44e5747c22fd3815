/*
 * Shows a centred error message above a retry button. Stretches above and below centre the column.
 * The label and button are bound to translation keys, and the button's click is forwarded as
 * retryRequested. restyle sets the message colour from the theme, at construction and on each
 * theme change.
 */
#include "ui/common/load_failed_notice.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "localization/localizations.h"
#include "themes/theme_manager.h"

LoadFailedNotice::LoadFailedNotice(const QString &textKey, QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("loadFailedNotice"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(12);
    column->addStretch(1);
    label_ = new QLabel(this);
    label_->setObjectName(QStringLiteral("loadFailedText"));
    // Plain text keeps a translation from being rendered as markup.
    label_->setTextFormat(Qt::PlainText);
    label_->setAlignment(Qt::AlignHCenter);
    label_->setWordWrap(true);
    bindText(label_, textKey);
    column->addWidget(label_);
    retry_ = new QPushButton(this);
    retry_->setObjectName(QStringLiteral("loadFailedRetry"));
    retry_->setCursor(Qt::PointingHandCursor);
    bindText(retry_, QStringLiteral("retry"));
    connect(retry_, &QPushButton::clicked, this, &LoadFailedNotice::retryRequested);
    column->addWidget(retry_, 0, Qt::AlignHCenter);
    column->addStretch(1);
    connect(&ThemeManager::instance(), &ThemeManager::themeChanged, this, &LoadFailedNotice::restyle);
    restyle();
}

void LoadFailedNotice::restyle() {
    const AppTheme &theme = currentTheme(this);
    // Only the label is restyled here; the button keeps its own style.
    label_->setStyleSheet(QStringLiteral("color: %1;").arg(theme.colorScheme.onSurfaceVariant().name()));
}
