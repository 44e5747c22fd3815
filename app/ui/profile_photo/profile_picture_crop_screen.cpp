/*
 * Builds a frameless dialog the size of the parent window: a bar with a close button and title, a
 * hint, the CropArea holding the decoded image, and cancel and apply buttons. Close and cancel
 * dismiss the dialog through GlobalNavigator with no result. Apply crops the image, runs the
 * replaceable encoder and closes with the JPEG bytes. setBusy disables all three buttons while
 * apply runs. showError reports failures through the nearest SnackBarHost, and does nothing when
 * there is none.
 */
#include "ui/profile_photo/profile_picture_crop_screen.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "localization/localizations.h"
#include "router/navigator.h"
#include "themes/material_icons.h"
#include "themes/theme_manager.h"
#include "ui/common/app_snack_bar.h"
#include "ui/common/snack_bar_host.h"
#include "ui/profile_photo/crop_area.h"
#include "ui/profile_photo/profile_picture_jpeg.h"

ProfilePictureCropScreen::ProfilePictureCropScreen(const QByteArray &imageBytes, QWidget *parent)
    : QDialog(parent), encoder(&ProfilePictureJpeg::encode) {
    setObjectName(QStringLiteral("profilePictureCropScreen"));
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    const AppColorsExtension &colors = appColors(this);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *bar = new QHBoxLayout();
    bar->setContentsMargins(8, 8, 16, 0);
    close_ = new QToolButton(this);
    close_->setObjectName(QStringLiteral("cropClose"));
    close_->setAutoRaise(true);
    close_->setIcon(MaterialIcons::icon(char32_t(0xE16A), colors.textPrimary, 24));
    bindToolTip(close_, QStringLiteral("cancelButton"));
    connect(close_, &QToolButton::clicked, this, [this] { GlobalNavigator::closeDialog(this); });
    auto *title = new QLabel(this);
    title->setObjectName(QStringLiteral("cropTitle"));
    QFont titleFont = title->font();
    titleFont.setPixelSize(20);
    titleFont.setWeight(QFont::DemiBold);
    title->setFont(titleFont);
    bindText(title, QStringLiteral("profileCropTitle"));
    bar->addWidget(close_);
    bar->addSpacing(8);
    bar->addWidget(title, 1);
    column->addLayout(bar);

    auto *hint = new QLabel(this);
    hint->setObjectName(QStringLiteral("cropHint"));
    hint->setWordWrap(true);
    QColor hintColor = colors.textPrimary;
    hintColor.setAlphaF(0.85);
    // The alpha is kept by writing the colour as HexArgb, because name() with its default format
    // drops transparency.
    hint->setStyleSheet(QStringLiteral("color: %1;").arg(hintColor.name(QColor::HexArgb)));
    bindText(hint, QStringLiteral("profileCropHint"));
    hint->setContentsMargins(16, 4, 16, 12);
    hint->setMinimumHeight(40);
    column->addWidget(hint);

    // QImage::fromData gives a null image for bytes it cannot decode, and CropArea receives that
    // image as it is.
    area_ = new CropArea(QImage::fromData(imageBytes), this);
    auto *areaBox = new QVBoxLayout();
    areaBox->setContentsMargins(16, 16, 16, 16);
    areaBox->addWidget(area_, 1);
    column->addLayout(areaBox, 1);

    auto *actions = new QHBoxLayout();
    actions->setContentsMargins(16, 8, 16, 16);
    cancel_ = new QPushButton(this);
    cancel_->setObjectName(QStringLiteral("cropCancel"));
    cancel_->setProperty("variant", QStringLiteral("text"));
    bindText(cancel_, QStringLiteral("cancelButton"));
    connect(cancel_, &QPushButton::clicked, this, [this] { GlobalNavigator::closeDialog(this); });
    apply_ = new QPushButton(this);
    apply_->setObjectName(QStringLiteral("cropApply"));
    bindText(apply_, QStringLiteral("profileCropApply"));
    connect(apply_, &QPushButton::clicked, this, &ProfilePictureCropScreen::apply);
    actions->addWidget(cancel_);
    actions->addStretch(1);
    actions->addWidget(apply_);
    column->addLayout(actions);

    // The dialog is sized to the parent's top-level window so it covers the page; without a parent
    // it falls back to 720 x 640.
    if (parent != nullptr) {
        resize(parent->window()->size());
    } else {
        resize(720, 640);
    }
}

void ProfilePictureCropScreen::setBusy(bool busy) {
    busy_ = busy;
    close_->setEnabled(!busy);
    cancel_->setEnabled(!busy);
    apply_->setEnabled(!busy);
}

void ProfilePictureCropScreen::showError(const QString &message) {
    if (SnackBarHost *host = SnackBarHost::of(this)) {
        host->showSnackBar(appSnackBar(message));
    }
}

void ProfilePictureCropScreen::apply() {
    // apply can be reached from the button or called directly, so a call made while one is still
    // running returns at once.
    if (busy_) {
        return;
    }
    setBusy(true);
    QByteArray jpeg;
    // A missing encoder yields empty bytes and takes the empty-result path below. An encoder that
    // throws shows the exception text after the localized error.
    try {
        jpeg = encoder ? encoder(area_->croppedImage()) : QByteArray();
    } catch (const std::exception &error) {
        showError(t(this, QStringLiteral("profileCropError")) + QStringLiteral(": ") + QString::fromUtf8(error.what()));
        setBusy(false);
        return;
    }
    // Each failure path clears busy so the user can try again. On success the dialog closes and
    // stays busy, so no second apply can start.
    if (jpeg.isEmpty()) {
        showError(t(this, QStringLiteral("profileCropError")));
        setBusy(false);
        return;
    }
    GlobalNavigator::closeDialog(this, jpeg);
}

void ProfilePictureCropScreen::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    // Fills the whole frameless dialog with the theme's page background, because nothing else
    // paints behind its children.
    painter.fillRect(rect(), appColors(this).pageBackground);
}
