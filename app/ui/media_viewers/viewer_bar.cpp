/*
 * Builds the bar at the top of each full-screen viewer from round white icon buttons.
 * `whiteIconButton` gives every button the same 40×40 look, and the constructor lays out close at
 * the start, a stretch, and optionally save at the end. Clicks come out as `closeRequested` and
 * `saveRequested`, so a viewer connects to the bar, not to the buttons.
 */
#include "ui/media_viewers/viewer_bar.h"

#include <QHBoxLayout>
#include <QToolButton>

#include "localization/localizations.h"
#include "themes/material_icons.h"

QToolButton *ViewerBar::whiteIconButton(const QString &icon, const QString &name, QWidget *parent) {
    auto *button = new QToolButton(parent);
    button->setObjectName(name);
    button->setIcon(MaterialIcons::icon(icon, QColor(Qt::white)));
    button->setIconSize(QSize(24, 24));
    // A 40 px square with a 20 px corner radius makes the hover and focus backgrounds a circle.
    button->setFixedSize(40, 40);
    button->setAutoRaise(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(
        QStringLiteral("QToolButton { border: none; border-radius: 20px; background: transparent; }"
                       "QToolButton:hover { background: rgba(255,255,255,40); }"
                       "QToolButton:focus { background: rgba(255,255,255,60); }"));
    return button;
}

ViewerBar::ViewerBar(bool withSave, QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("viewerBar"));
    // Translucent, so the image or video below shows through around the buttons.
    setAttribute(Qt::WA_TranslucentBackground);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    close_ = whiteIconButton(QStringLiteral("close"), QStringLiteral("viewerCloseButton"), this);
    close_->setToolTip(t(this, QStringLiteral("close")));
    connect(close_, &QToolButton::clicked, this, &ViewerBar::closeRequested);
    layout->addWidget(close_);
    layout->addStretch(1);
    // Without a save button `save_` stays null, and `saveButton()` returns null.
    if (withSave) {
        save_ = whiteIconButton(QStringLiteral("download"), QStringLiteral("viewerSaveButton"), this);
        save_->setToolTip(t(this, QStringLiteral("save")));
        connect(save_, &QToolButton::clicked, this, &ViewerBar::saveRequested);
        layout->addWidget(save_);
    }
}
