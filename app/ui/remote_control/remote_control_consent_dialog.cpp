/*
 * Builds the non-modal question asking whether an agent may control this computer, and reports
 * exactly one answer. The constructor lays out a title row with an icon, a scroll area holding the
 * agent-named request, a bold lead-in and the steps, and a row with reject and proceed. Both
 * buttons, dismiss() and the reject() override all lead to finish(). finish() closes the dialog
 * through QDialog::done with Accepted only when proceed was pressed, and its finished_ flag makes
 * every later call do nothing.
 */
#include "ui/remote_control/remote_control_consent_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

#include "localization/localizations.h"
#include "themes/app_theme.h"
#include "themes/material_icons.h"
#include "themes/theme_manager.h"
#include "ui/common/elided_label.h"

namespace {

// Passed to MaterialIcons::nameFor to pick the 24-pixel icon of the title row.
constexpr char32_t kRemoteIcon = 0xF344;

// Builds a plain-text, word-wrapped body label whose colour is set through the palette's
// WindowText role, so any markup in the translated text shows literally.
QLabel *paragraph(const QString &text, const QColor &color, QWidget *parent) {
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setFont(AppTheme::font(TextRole::bodyMedium, label->font()));
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
    return label;
}

}  // namespace

RemoteControlConsentDialog::RemoteControlConsentDialog(const QString &agentName, QWidget *parent) : QDialog(parent) {
    setObjectName(QStringLiteral("remoteControlConsentDialog"));
    setModal(false);
    setWindowTitle(t(this, QStringLiteral("remoteControlRequestTitle")));
    const AppTheme &theme = currentTheme(this);
    const QColor text = appColors(this).textPrimary;

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 16);
    column->setSpacing(16);

    auto *titleRow = new QHBoxLayout;
    titleRow->setSpacing(8);
    auto *icon = new QLabel(this);
    icon->setPixmap(
        MaterialIcons::pixmap(MaterialIcons::nameFor(kRemoteIcon), 24, theme.colorScheme.primary, devicePixelRatioF()));
    titleRow->addWidget(icon, 0, Qt::AlignVCenter);
    auto *title = new QLabel(t(this, QStringLiteral("remoteControlRequestTitle")), this);
    title->setObjectName(QStringLiteral("remoteControlConsentTitle"));
    title->setTextFormat(Qt::PlainText);
    title->setWordWrap(true);
    title->setFont(AppTheme::font(TextRole::titleLarge, title->font()));
    QPalette titlePalette = title->palette();
    titlePalette.setColor(QPalette::WindowText, text);
    title->setPalette(titlePalette);
    titleRow->addWidget(title, 1);
    column->addLayout(titleRow);

    auto *content = new QWidget(this);
    auto *texts = new QVBoxLayout(content);
    texts->setContentsMargins(0, 0, 0, 0);
    texts->setSpacing(12);
    // The request names the agent: its emoji whole pictures, and a long name cut, not a wall of text.
    auto *body = new ElidedLabel(
        t(this, QStringLiteral("remoteControlDesktopRequestBody"), {{QStringLiteral("agentName"), agentName}}),
        content);
    body->setMaximumLines(6);
    body->setFont(AppTheme::font(TextRole::bodyMedium, body->font()));
    QPalette bodyPalette = body->palette();
    bodyPalette.setColor(QPalette::WindowText, text);
    body->setPalette(bodyPalette);
    body->setObjectName(QStringLiteral("remoteControlConsentBody"));
    texts->addWidget(body);
    auto *next = paragraph(t(this, QStringLiteral("remoteControlDesktopWhatHappensNext")), text, content);
    QFont nextFont = next->font();
    nextFont.setWeight(QFont::DemiBold);
    next->setFont(nextFont);
    texts->addWidget(next);
    texts->addWidget(paragraph(t(this, QStringLiteral("remoteControlDesktopSteps")), text, content));
    texts->addStretch(1);
    auto *scroll = new QScrollArea(this);
    scroll->setWidget(content);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    content->setAutoFillBackground(false);
    // As tall as the texts, up to a bound past which they scroll.
    content->setFixedWidth(440 - 48);
    // The content width is 392: the 440-pixel dialog width set at the end of the constructor, less
    // the 24-pixel left and right margins of the column. If the three texts need 500 pixels at
    // that width, the area is 360 tall and scrolls; if they need 200, it is 200 tall and shows
    // them whole.
    scroll->setFixedHeight(std::min(texts->heightForWidth(content->width()), 360));
    column->addWidget(scroll, 1);

    reject_ = new QPushButton(t(this, QStringLiteral("reject")), this);
    reject_->setObjectName(QStringLiteral("remoteControlReject"));
    reject_->setFlat(true);
    // Without auto-default, giving reject the focus does not take Enter from proceed.
    reject_->setAutoDefault(false);
    reject_->setCursor(Qt::PointingHandCursor);
    // The hover and focus background is the error colour at alpha 24 of 255, written with HexArgb
    // because the plain colour name drops the alpha.
    reject_->setStyleSheet(
        QStringLiteral("QPushButton { color: %1; background: transparent; border: none;"
                       " border-radius: 18px; padding: 8px 16px; font-weight: 600; }"
                       "QPushButton:hover, QPushButton:focus { background: %2; }")
            .arg(theme.colorScheme.error.name(), QColor(theme.colorScheme.error.red(), theme.colorScheme.error.green(),
                                                        theme.colorScheme.error.blue(), 24)
                                                     .name(QColor::HexArgb)));
    proceed_ = new QPushButton(t(this, QStringLiteral("proceed")), this);
    proceed_->setObjectName(QStringLiteral("remoteControlProceed"));
    proceed_->setCursor(Qt::PointingHandCursor);
    proceed_->setStyleSheet(
        QStringLiteral("QPushButton { color: %1; background: %2; border: 2px solid %2;"
                       " border-radius: 18px; padding: 6px 20px; font-weight: 600; }"
                       "QPushButton:focus { border: 2px solid %3; }")
            .arg(theme.elevatedButtonForeground.name(), theme.elevatedButtonBackground.name(), text.name()));
    auto *actions = new QHBoxLayout;
    actions->setSpacing(8);
    actions->addStretch(1);
    actions->addWidget(reject_);
    actions->addWidget(proceed_);
    column->addLayout(actions);

    // Both clicks go through finish(), so a click after dismiss(), or a second click, changes
    // nothing.
    connect(reject_, &QPushButton::clicked, this, [this] { finish(false); });
    connect(proceed_, &QPushButton::clicked, this, [this] { finish(true); });
    // Enter proceeds by default, and focus starts on proceed.
    proceed_->setDefault(true);
    proceed_->setFocus();
    setFixedWidth(440);
    // Calling adjustSize after fixing the width lets the height follow the title, the scroll area
    // and the buttons.
    adjustSize();
}

// Keeps the first answer only: if dismiss() arrives after the user has pressed reject, the result
// stays as it was, and done() runs once per dialog.
void RemoteControlConsentDialog::finish(bool answer) {
    if (finished_) {
        return;
    }
    finished_ = true;
    QDialog::done(answer ? QDialog::Accepted : QDialog::Rejected);
}

// Takes the same path as a refusal, so the awaited answer is false.
void RemoteControlConsentDialog::dismiss() {
    finish(false);
}

void RemoteControlConsentDialog::reject() {
    finish(false);
}
