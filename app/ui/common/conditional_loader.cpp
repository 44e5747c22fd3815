#include "ui/common/conditional_loader.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QStackedLayout>
#include <QStyle>

#include <algorithm>

#include "localization/localizations.h"
#include "themes/theme_manager.h"
#include "ui/loading/desktop_loading_screen.h"

ConditionalLoader::ConditionalLoader(bool loading, QWidget *child, QWidget *parent) : QWidget(parent), child_(child) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    stack_ = new QStackedLayout(this);
    stack_->setContentsMargins(0, 0, 0, 0);
    if (child_ != nullptr) {
        stack_->addWidget(child_);
    }
    indicatorBox_ = new QWidget(this);
    auto *centre = new QHBoxLayout(indicatorBox_);
    centre->setContentsMargins(0, 0, 0, 0);
    auto *spinner = new LoadingSpinner(indicatorBox_);
    spinner->setObjectName(QStringLiteral("conditionalLoaderIndicator"));
    spinner->setFixedSize(20, 20);
    spinner->setColour(Qt::white);
    centre->addWidget(spinner, 0, Qt::AlignCenter);
    stack_->addWidget(indicatorBox_);
    setLoading(loading);
}

QWidget *ConditionalLoader::indicator() const {
    return indicatorBox_->findChild<QWidget *>(QStringLiteral("conditionalLoaderIndicator"));
}

void ConditionalLoader::setLoading(bool loading) {
    loading_ = loading;
    stack_->setCurrentWidget(loading || child_ == nullptr ? indicatorBox_ : child_);
    // The child never shows while loading, not even behind the ring.
    if (child_ != nullptr) {
        child_->setVisible(!loading);
    }
    indicatorBox_->setVisible(loading);
}

LoadingButton::LoadingButton(const QString &labelKey, QWidget *parent) : QPushButton(parent), labelKey_(labelKey) {
    label_ = new QLabel;
    label_->setAlignment(Qt::AlignCenter);
    label_->setTextFormat(Qt::PlainText);
    retranslate(label_, [this] { label_->setText(t(this, labelKey_)); });
    loader_ = new ConditionalLoader(false, label_, this);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(loader_);
    setCursor(Qt::PointingHandCursor);
    // The label is a child widget: the button's style-sheet colour does not reach it.
    const auto paintLabel = [this] {
        label_->setStyleSheet(QStringLiteral("color: %1; background: transparent;")
                                  .arg(currentTheme(this).elevatedButtonForeground.name(QColor::HexArgb)));
    };
    paintLabel();
    connect(&ThemeManager::instance(), &ThemeManager::themeChanged, this, paintLabel);
}

void LoadingButton::usePrimaryLook() {
    setFixedHeight(kPrimaryHeight);
    QFont font = label_->font();
    font.setPixelSize(16);
    font.setWeight(QFont::DemiBold);
    label_->setFont(font);
}

void LoadingButton::setLabelKey(const QString &key) {
    labelKey_ = key;
    label_->setText(t(this, labelKey_));
}

void LoadingButton::setLoading(bool loading) {
    loader_->setLoading(loading);
    setEnabled(!loading);
    // Styles may keep a busy button in its colour (the ring is white).
    setProperty("busy", loading);
    style()->unpolish(this);
    style()->polish(this);
}

QSize LoadingButton::sizeHint() const {
    // The label is a child, not the button's own text: room for it is asked here, so a
    // button in a row is never narrower than its label.
    const QSize own = QPushButton::sizeHint();
    const QSize label = label_->sizeHint();
    return {std::max(own.width(), label.width() + 2 * kLabelPadding), std::max(own.height(), label.height())};
}

QSize LoadingButton::minimumSizeHint() const {
    return sizeHint();
}
