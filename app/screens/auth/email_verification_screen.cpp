#include "screens/auth/email_verification_screen.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

#include "blocs/auth/auth_cubit.h"
#include "core/detached.h"
#include "localization/localizations.h"
#include "router/route_table.h"
#include "themes/theme_manager.h"
#include "ui/auth/onboarding_layout.h"
#include "ui/common/conditional_loader.h"
#include "ui/common/link_text.h"
#include "ui/common/repaint_scheduler.h"
#include "ui/loading/desktop_loading_screen.h"

namespace {

QString digitsOnly(const QString &text) {
    QString digits;
    for (const QChar c : text) {
        if (c >= u'0' && c <= u'9') {
            digits += c;
        }
    }
    return digits;
}

QWidget *verificationHeader(QWidget *parent) {
    auto *header = new QWidget(parent);
    header->setObjectName(QStringLiteral("verificationHeader"));
    auto *column = new QVBoxLayout(header);
    column->setContentsMargins(0, 16, 0, 0);
    auto *title = new QLabel(header);
    title->setWordWrap(true);
    QFont font = title->font();
    font.setPixelSize(38);
    font.setWeight(QFont::DemiBold);
    title->setFont(font);
    bindText(title, QStringLiteral("verifyYourEmail"));
    const auto paint = [title] {
        title->setStyleSheet(
            QStringLiteral("color: %1;").arg(appColors(title).onboardingForeground.name(QColor::HexArgb)));
    };
    paint();
    QObject::connect(&ThemeManager::instance(), &ThemeManager::themeChanged, title, paint);
    column->addWidget(title);
    return header;
}

}  // namespace

EmailVerificationScreen::EmailVerificationScreen(SignInServices services, quint64 pageKey, QWidget *parent)
    : QWidget(parent), page_(this, std::move(services), pageKey) {
    setObjectName(QStringLiteral("emailVerificationScreen"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    layout_ = new OnboardingLayout(buildContent(), verificationHeader, false, QMargins(10, 5, 10, 5), this);
    outer->addWidget(layout_);

    connect(qApp, &QApplication::focusChanged, this, &EmailVerificationScreen::updateFocusState);
    connect(&ThemeManager::instance(), &ThemeManager::themeChanged, this, &EmailVerificationScreen::restyleBoxes);
    if (const SignInServices &s = page_.services(); s.auth) {
        auto *repaint = new RepaintScheduler(this, [this] {
            prompt_->setText(
                t(this, QStringLiteral("enterVerificationCode"),
                  {{QStringLiteral("email"), page_.services().auth->state().clientEmail.value_or(QString())}}));
        });
        repaint->follow(s.auth.data());
    }
    // Once, after the first frame.
    QPointer<EmailVerificationScreen> self(this);
    QTimer::singleShot(0, this, [self] {
        if (self) {
            Detached::run(self->requestVerification(), QStringLiteral("Verification code request"));
        }
    });
}

EmailVerificationScreen::~EmailVerificationScreen() {
    // The page may hold the keyboard: letting it go below must not reach this half-gone page.
    disconnect(qApp, &QApplication::focusChanged, this, nullptr);
}

QWidget *EmailVerificationScreen::buildContent() {
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 20, 0, 20);
    column->setSpacing(20);

    prompt_ = new QLabel(content);
    prompt_->setObjectName(QStringLiteral("verificationPrompt"));
    prompt_->setTextFormat(Qt::PlainText);
    prompt_->setWordWrap(true);
    prompt_->setAlignment(Qt::AlignCenter);
    retranslate(prompt_, [this] {
        const std::optional<QString> email =
            page_.services().auth ? page_.services().auth->state().clientEmail : std::optional<QString>();
        prompt_->setText(
            t(this, QStringLiteral("enterVerificationCode"), {{QStringLiteral("email"), email.value_or(QString())}}));
    });
    column->addWidget(prompt_);

    auto *row = new QHBoxLayout;
    row->setSpacing(0);
    for (int i = 0; i < VerificationCodeBoxes::count; ++i) {
        row->addStretch(1);
        row->addWidget(buildDigitField(i));
    }
    row->addStretch(1);
    column->addLayout(row);
    restyleBoxes();

    verify_ = new LoadingButton(QStringLiteral("verify"), content);
    verify_->setObjectName(QStringLiteral("verifyButton"));
    verify_->usePrimaryLook();
    connect(verify_, &QPushButton::clicked, this,
            [this] { Detached::run(submitCode(), QStringLiteral("Verification submit")); });
    column->addWidget(verify_);
    column->addWidget(buildResendRow());
    return content;
}

QWidget *EmailVerificationScreen::buildDigitField(int index) {
    auto *box = new QLineEdit;
    box->setObjectName(QStringLiteral("digitBox%1").arg(index));
    box->setFixedSize(48, 56);
    box->setAlignment(Qt::AlignCenter);
    box->setInputMethodHints(Qt::ImhDigitsOnly);
    QFont font = box->font();
    font.setPixelSize(24);
    font.setWeight(QFont::Bold);
    box->setFont(font);
    box->installEventFilter(this);
    connect(box, &QLineEdit::textEdited, this, [this, index](const QString &text) { onChanged(index, text); });
    digits_.append(box);
    return box;
}

QWidget *EmailVerificationScreen::buildResendRow() {
    auto *row = new QWidget;
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addStretch(1);
    auto *lead = new QLabel(row);
    bindText(lead, QStringLiteral("codeNotRecieved"));
    layout->addWidget(lead);
    resend_ = new LinkText(QString(), QStringLiteral("resendCode"), {}, row);
    resend_->setObjectName(QStringLiteral("resendCode"));
    connect(resend_, &LinkText::activated, this,
            [this] { Detached::run(resendCode(), QStringLiteral("Verification resend")); });
    layout->addWidget(resend_);
    sending_ = new QWidget(row);
    auto *sendingLayout = new QHBoxLayout(sending_);
    sendingLayout->setContentsMargins(0, 0, 0, 0);
    sendingLayout->setSpacing(6);
    auto *spinner = new LoadingSpinner(sending_);
    spinner->setFixedSize(16, 16);
    spinner->setColour(currentTheme(this).primaryColor);
    sendingLayout->addWidget(spinner);
    sendingLayout->addWidget(new QLabel(QStringLiteral("Sending..."), sending_));
    sending_->hide();
    layout->addWidget(sending_);
    layout->addStretch(1);
    return row;
}

QString EmailVerificationScreen::enteredCode() const {
    return boxes_.boxes().join(QString());
}

bool EmailVerificationScreen::inputFocused() const {
    for (const QLineEdit *box : digits_) {
        if (box->hasFocus()) {
            return true;
        }
    }
    return false;
}

void EmailVerificationScreen::updateFocusState() {
    if (layout_ != nullptr && layout_->inputFocused() != inputFocused()) {
        layout_->setInputFocused(inputFocused());
    }
}

void EmailVerificationScreen::onChanged(int index, const QString &text) {
    if (applyingPaste_) {
        return;
    }
    const QString digits = digitsOnly(text);
    if (digits.isEmpty() && !text.isEmpty()) {
        // The boxes take digits only: a non-digit alone leaves the box as it was.
        applyingPaste_ = true;
        digits_[index]->setText(boxes_.box(index));
        applyingPaste_ = false;
        return;
    }
    // A digit typed again over the box's own, or a non-digit after it, still moves on.
    boxes_.setFocus(index);
    boxes_.onChanged(index, digits);
    applyBoxes();
}

void EmailVerificationScreen::applyBoxes() {
    applyingPaste_ = true;
    for (int i = 0; i < VerificationCodeBoxes::count; ++i) {
        if (digits_[i]->text() != boxes_.box(i)) {
            digits_[i]->setText(boxes_.box(i));
        }
        digits_[i]->setCursorPosition(int(digits_[i]->text().size()));
    }
    applyingPaste_ = false;
    if (const std::optional<int> focus = boxes_.focus()) {
        digits_[*focus]->setFocus();
        digits_[*focus]->selectAll();
    } else {
        keepKeyboardOffTheBoxes();
    }
}

void EmailVerificationScreen::keepKeyboardOffTheBoxes() {
    if (isVisible()) {
        setFocus(Qt::OtherFocusReason);
    } else if (QWidget *focused = focusWidget()) {
        focused->clearFocus();
    }
}

void EmailVerificationScreen::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    QTimer::singleShot(0, this, [self = QPointer<EmailVerificationScreen>(this)] {
        if (self) {
            self->focusFirstEmptyBox();
        }
    });
}

void EmailVerificationScreen::focusFirstEmptyBox() {
    if (!isVisible() || isSubmitting_) {
        return;
    }
    // A place the user already chose on this page keeps the focus.
    if (QWidget *focused = QApplication::focusWidget();
        focused != nullptr && focused != this && isAncestorOf(focused)) {
        return;
    }
    for (QLineEdit *box : digits_) {
        if (box->text().isEmpty()) {
            box->setFocus(Qt::OtherFocusReason);
            return;
        }
    }
}

void EmailVerificationScreen::keyPressEvent(QKeyEvent *event) {
    // Enter in a box, or with the keyboard on the page after the sixth digit. Unlike the
    // button, an incomplete code is not reported: the user is still typing.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        if (!isSubmitting_ && boxes_.code()) {
            Detached::run(submitCode(), QStringLiteral("Verification submit"));
        }
        return;
    }
    QWidget::keyPressEvent(event);
}

bool EmailVerificationScreen::eventFilter(QObject *watched, QEvent *event) {
    const auto index = digits_.indexOf(static_cast<QLineEdit *>(watched));
    if (index >= 0 && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Backspace && digits_[index]->text().isEmpty() && index > 0) {
            boxes_.setFocus(int(index));
            boxes_.onBackspace(int(index));
            applyBoxes();
            return true;
        }
    } else if (index >= 0 && event->type() == QEvent::FocusIn) {
        // Typing into a filled box replaces its digit.
        QLineEdit *box = digits_[index];
        QTimer::singleShot(0, box, [box] { box->selectAll(); });
    }
    return QWidget::eventFilter(watched, event);
}

void EmailVerificationScreen::restyleBoxes() {
    const AppTheme &theme = currentTheme(this);
    const QString sheet = QStringLiteral(
                              "QLineEdit { border: 1px solid %1; border-radius: 8px; padding: 0px; }"
                              "QLineEdit:focus { border: 2px solid %2; }")
                              .arg(appColors(this).divider.name(QColor::HexArgb), theme.primaryColor.name());
    for (QLineEdit *box : digits_) {
        box->setStyleSheet(sheet);
    }
}

void EmailVerificationScreen::setSubmitting(bool submitting) {
    isSubmitting_ = submitting;
    verify_->setLoading(submitting);
}

void EmailVerificationScreen::setResending(bool resending) {
    isResending_ = resending;
    resend_->setVisible(!resending);
    sending_->setVisible(resending);
}

QCoro::Task<void> EmailVerificationScreen::requestVerification() {
    const SignInServices services = page_.services();
    if (!services.auth) {
        co_return;
    }
    try {
        co_await services.auth->requestVerificationCode();
    } catch (...) {
        // The sign-in state has told the user.
    }
}

QCoro::Task<void> EmailVerificationScreen::submitCode() {
    if (isSubmitting_) {
        co_return;
    }
    const std::optional<int> code = boxes_.code();
    if (!code) {
        page_.notify(QStringLiteral("error"), t(this, QStringLiteral("verificationCodeEnterAllDigits")));
        co_return;
    }
    QPointer<EmailVerificationScreen> self(this);
    const SignInServices services = page_.services();
    keepKeyboardOffTheBoxes();
    setSubmitting(true);
    try {
        if (services.auth) {
            co_await services.auth->verifyCode(*code);
            if (self && self->page_.isShown()) {
                self->page_.go(RoutePaths::chats);
            }
        }
    } catch (...) {
        // The sign-in state has told the user.
    }
    if (self) {
        self->setSubmitting(false);
    }
}

QCoro::Task<void> EmailVerificationScreen::resendCode() {
    if (isResending_) {
        co_return;
    }
    QPointer<EmailVerificationScreen> self(this);
    setResending(true);
    co_await requestVerification();
    if (self) {
        self->setResending(false);
    }
}
