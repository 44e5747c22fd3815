/*
 * Provides a frameless dialog with a title, a content column and a button row, painted as a
 * rounded shape, along with BusyRing, a small spinning arc. After construction, callers fill
 * content_ and actions_; the stretch added first to actions_ pushes every button added later to
 * the right. reject goes through the Cancel button whenever addCancelButton has made one.
 */
#include "ui/settings/rounded_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

#include "localization/localizations.h"
#include "themes/theme_manager.h"
#include "ui/common/rounded_window.h"

RoundedDialog::RoundedDialog(const QString &titleKey, int radius, QWidget *parent) : QDialog(parent), radius_(radius) {
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    RoundedWindow::prepare(this);
    setMinimumWidth(360);
    const AppTheme &theme = currentTheme(this);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 20);
    column->setSpacing(16);
    title_ = new QLabel(this);
    title_->setObjectName(QStringLiteral("dialogTitle"));
    QFont font = title_->font();
    font.setPixelSize(theme.dialogTitleSize);
    font.setWeight(QFont::DemiBold);
    title_->setFont(font);
    title_->setStyleSheet(QStringLiteral("color: %1;").arg(theme.dialogTitleColor.name()));
    // An empty key leaves the title blank instead of binding it.
    if (!titleKey.isEmpty()) {
        bindText(title_, titleKey);
    }
    column->addWidget(title_);
    content_ = new QVBoxLayout();
    content_->setSpacing(8);
    column->addLayout(content_, 1);
    actions_ = new QHBoxLayout();
    actions_->setSpacing(8);
    actions_->addStretch(1);
    column->addLayout(actions_);
}

QPushButton *RoundedDialog::addCancelButton() {
    auto *cancel = new QPushButton(this);
    cancel->setObjectName(QStringLiteral("cancelButton"));
    cancel->setProperty("variant", QStringLiteral("text"));
    bindText(cancel, QStringLiteral("cancelButton"));
    actions_->addWidget(cancel);
    // Remembered so that reject can go through this button.
    cancel_ = cancel;
    return cancel;
}

void RoundedDialog::reject() {
    // Escape and the window's close end the dialog the way its Cancel does, with Cancel's
    // result, so the caller sees one way of cancelling.
    if (cancel_) {
        // While Cancel is disabled, Escape and the window's close do nothing.
        if (cancel_->isEnabled()) {
            cancel_->click();
        }
        return;
    }
    // With no Cancel button, the dialog closes only when dismissible_ is set; otherwise Escape is
    // ignored.
    if (dismissible_) {
        QDialog::reject();
    }
}

void RoundedDialog::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    const qreal radius = RoundedWindow::radius(this, radius_);
    shape.addRoundedRect(QRectF(rect()), radius, radius);
    painter.fillPath(shape, currentTheme(this).dialogBackground);
}

BusyRing::BusyRing(int size, QColor color, QWidget *parent) : QWidget(parent), color_(std::move(color)) {
    setFixedSize(size, size);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    startTimer(40);
}

void BusyRing::timerEvent(QTimerEvent *) {
    // 24 degrees every 40 ms is a full turn in 15 ticks, that is 600 ms.
    angle_ = (angle_ + 24) % 360;
    update();
}

void BusyRing::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(color_, 2, Qt::SolidLine, Qt::RoundCap));
    // Qt arc angles are in sixteenths of a degree. The 270-degree arc leaves a 90-degree gap, and
    // the negated start makes the arc turn clockwise as angle_ grows.
    painter.drawArc(QRectF(rect()).adjusted(2, 2, -2, -2), -angle_ * 16, 270 * 16);
}
