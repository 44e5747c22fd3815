/*
 * Builds the two-step password reset page inside the desktop scaffold: a stepper with a marker and
 * title per step, the e-mail step, the code-and-new-password step, and one continue button that
 * showStep moves under whichever step is current. handleStepContinue acts on currentStep_. On step
 * 0 it validates the address, requests a code and advances; on step 1 it validates the code and
 * both passwords, resets the password and returns to the login page with a success notice. The
 * scaffold's Back and handleStepCancel go from step 1 to step 0, and a theme change redraws the
 * markers through showStep. isLoading_ blocks continuing and cancelling while a request runs.
 */
#include "screens/auth/reset_password_screen.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include "blocs/auth/auth_cubit.h"
#include "core/detached.h"
#include "localization/localizations.h"
#include "router/route_table.h"
#include "screens/auth/auth_form_rules.h"
#include "themes/material_icons.h"
#include "themes/theme_manager.h"
#include "ui/auth/auth_desktop_scaffold.h"
#include "ui/common/app_form_field.h"
#include "ui/common/conditional_loader.h"

namespace {

// The marker is 24 pixels wide and the title row spaces its items 12 apart, so 24 + 12 = 36 puts
// each step's fields and button under the title's first letter.
constexpr int kStepIndent = 36;  // the step's content starts under its title, past the marker
constexpr char32_t kEmailIcon = 0xE3C3;
constexpr char32_t kCodeIcon = 0xE176;
constexpr char32_t kPasswordIcon = 0xE47A;
constexpr Qt::InputMethodHints kSecretHints = Qt::ImhHiddenText | Qt::ImhSensitiveData | Qt::ImhNoPredictiveText;

// A step's title row: the numbered circle (a check once done, a pen while current) and
// the title.
QWidget *stepTitle(QWidget *parent, QLabel **marker, const QString &key) {
    // The marker label is handed back through marker so showStep can restyle it on every step
    // change.
    auto *row = new QWidget(parent);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    *marker = new QLabel(row);
    (*marker)->setFixedSize(24, 24);
    (*marker)->setAlignment(Qt::AlignCenter);
    layout->addWidget(*marker);
    auto *title = new QLabel(row);
    title->setTextFormat(Qt::PlainText);
    QFont font = title->font();
    font.setPixelSize(16);
    font.setWeight(QFont::DemiBold);
    title->setFont(font);
    bindText(title, key);
    layout->addWidget(title, 1);
    return row;
}

}  // namespace

ResetPasswordScreen::ResetPasswordScreen(SignInServices services, quint64 pageKey, QWidget *parent)
    : QWidget(parent), page_(this, std::move(services), pageKey) {
    setObjectName(QStringLiteral("resetPasswordScreen"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *scaffold = new AuthDesktopScaffold(
        {QStringLiteral("resetPassword"), QStringLiteral("resetPasswordSubtitle"), buildStepper(), nullptr, true,
         QStringLiteral("forgotHeroTitle"), QStringLiteral("forgotHeroSubtitle")},
        this);
    // One "Back" on the page: on the second step it returns to the first (the address can
    // be corrected there), on the first it leaves the page.
    scaffold->setBackHandler([this] {
        if (currentStep_ == 0) {
            return false;
        }
        // handleStepCancel does nothing while a request runs, yet true is still returned, so Back
        // pressed during a request on step 1 is swallowed instead of leaving the page.
        handleStepCancel();
        return true;
    });
    layout->addWidget(scaffold);
    // Markers carry the theme's primary colour in their style sheet, so they are rebuilt for the
    // current step when the theme changes.
    connect(&ThemeManager::instance(), &ThemeManager::themeChanged, this, [this] { showStep(currentStep_); });
    showStep(0);
}

QWidget *ResetPasswordScreen::buildStepper() {
    auto *stepper = new QWidget;
    auto *column = new QVBoxLayout(stepper);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    column->addWidget(stepTitle(stepper, &markers_[0], QStringLiteral("enterEmail")));
    steps_[0] = buildEmailStep();
    column->addWidget(steps_[0]);
    column->addWidget(stepTitle(stepper, &markers_[1], QStringLiteral("resetPassword")));
    steps_[1] = buildResetStep();
    column->addWidget(steps_[1]);

    // The button stands under the current step, as wide as its fields and lined up with them.
    controls_ = new QWidget(stepper);
    auto *buttons = new QHBoxLayout(controls_);
    // The left margin matches the steps' indent, so the button lines up with the fields above it.
    buttons->setContentsMargins(kStepIndent, 8, 0, 0);
    buttons->setSpacing(0);
    continue_ = new LoadingButton(QStringLiteral("continueButton"), controls_);
    continue_->setObjectName(QStringLiteral("continueButton"));
    continue_->usePrimaryLook();
    connect(continue_, &QPushButton::clicked, this,
            [this] { Detached::run(handleStepContinue(), QStringLiteral("Reset password: continue")); });
    buttons->addWidget(continue_, 1);
    // controls_ is parented to the stepper but not yet in its layout; the constructor's
    // showStep(0) inserts it under step 0.
    return stepper;
}

QWidget *ResetPasswordScreen::buildEmailStep() {
    auto *step = new QWidget;
    auto *column = new QVBoxLayout(step);
    column->setContentsMargins(kStepIndent, 0, 0, 0);
    column->setSpacing(0);
    email_ = new AppFormField({QStringLiteral("yourRegisteredEmail"), QStringLiteral("enterYourRegisteredEmail"),
                               kEmailIcon, false, false, Qt::ImhEmailCharactersOnly, AuthFormRules::validateResetEmail},
                              step);
    email_->setObjectName(QStringLiteral("resetEmail"));
    connect(email_, &AppFormField::submitted, this,
            [this] { Detached::run(handleStepContinue(), QStringLiteral("Reset password: continue")); });
    column->addWidget(email_);
    column->addSpacing(4);
    auto *hint = new QLabel(step);
    hint->setTextFormat(Qt::PlainText);
    hint->setWordWrap(true);
    QFont font = hint->font();
    font.setPixelSize(13);
    hint->setFont(font);
    bindText(hint, QStringLiteral("resetPasswordVerificationHint"));
    column->addWidget(hint);
    return step;
}

QWidget *ResetPasswordScreen::buildResetStep() {
    auto *step = new QWidget;
    auto *column = new QVBoxLayout(step);
    column->setContentsMargins(kStepIndent, 0, 0, 0);
    column->setSpacing(12);
    codeSent_ = new QLabel(step);
    codeSent_->setObjectName(QStringLiteral("resetCodeSentNote"));
    codeSent_->setTextFormat(Qt::PlainText);  // the address is the user's own text
    codeSent_->setWordWrap(true);
    retranslate(codeSent_, [this] {
        codeSent_->setText(t(this, QStringLiteral("enterVerificationCode"),
                             {{QStringLiteral("email"), AuthFormRules::normalizedEmail(email_->text())}}));
    });
    column->addWidget(codeSent_);
    code_ = new AppFormField({QStringLiteral("verificationCode"), QStringLiteral("enterCode"), kCodeIcon, false, false,
                              Qt::ImhDigitsOnly, AuthFormRules::validateVerificationCode},
                             step);
    code_->setObjectName(QStringLiteral("resetCode"));
    newPassword_ = new AppFormField({QStringLiteral("newPassword"), QStringLiteral("enterNewPassword"), kPasswordIcon,
                                     true, true, kSecretHints, AuthFormRules::validateNewPassword},
                                    step);
    newPassword_->setObjectName(QStringLiteral("newPassword"));
    // The validator reads newPassword_ when it runs, so the confirmation is compared with the new
    // password as it stands at that moment.
    confirm_ = new AppFormField(
        {QStringLiteral("confirmPassword"), QStringLiteral("reEnterPassword"), kPasswordIcon, true, true, kSecretHints,
         [this](const QString &text) { return AuthFormRules::validateConfirmation(text, newPassword_->text()); }},
        step);
    confirm_->setObjectName(QStringLiteral("confirmNewPassword"));
    connect(code_, &AppFormField::submitted, this, [this] { newPassword_->lineEdit()->setFocus(); });
    connect(newPassword_, &AppFormField::submitted, this, [this] { confirm_->lineEdit()->setFocus(); });
    connect(confirm_, &AppFormField::submitted, this,
            [this] { Detached::run(handleStepContinue(), QStringLiteral("Reset password: continue")); });
    column->addWidget(code_);
    column->addWidget(newPassword_);
    column->addWidget(confirm_);
    return step;
}

void ResetPasswordScreen::showStep(int step) {
    currentStep_ = step;
    const QColor primary = currentTheme(this).primaryColor;
    // With step 1, both markers are filled with the primary colour, and the first shows a check
    // while the second shows a pen. With step 0, the first shows "1" in the primary colour and the
    // second shows "2" in grey. setText replaces a pixmap set earlier, so stepping back restores
    // the number.
    for (int i = 0; i < 2; ++i) {
        const bool current = i == step;
        steps_[i]->setVisible(current);
        const QColor fill = i <= step ? primary : QColor(0x9E, 0x9E, 0x9E);
        markers_[i]->setStyleSheet(QStringLiteral("background: %1; color: white; border-radius: 12px;"
                                                  " font-size: 12px;")
                                       .arg(fill.name()));
        if (i < step) {
            markers_[i]->setPixmap(MaterialIcons::pixmap(QStringLiteral("check"), 16, Qt::white, devicePixelRatioF()));
        } else if (current && i > 0) {
            markers_[i]->setPixmap(MaterialIcons::pixmap(QStringLiteral("edit"), 14, Qt::white, devicePixelRatioF()));
        } else {
            markers_[i]->setText(QString::number(i + 1));
        }
    }
    // The controls stand under the current step.
    auto *column = static_cast<QVBoxLayout *>(controls_->parentWidget()->layout());
    column->removeWidget(controls_);
    // Example for step 1: after removing controls_, title 0, step 0, title 1 and step 1 sit at
    // indexes 0 to 3, so controls_ is inserted at 4, after step 1.
    column->insertWidget(column->indexOf(steps_[step]) + 1, controls_);
    continue_->setLabelKey(step == 0 ? QStringLiteral("continueButton") : QStringLiteral("resetPassword"));
    // Refreshed on entering step 1, so the note names the address just submitted, normalized as in
    // the request.
    if (step == 1) {
        codeSent_->setText(t(this, QStringLiteral("enterVerificationCode"),
                             {{QStringLiteral("email"), AuthFormRules::normalizedEmail(email_->text())}}));
    }
    // The focus follows to the step's first field (when the page has it at all).
    AppFormField *first = step == 0 ? email_ : code_;
    // Focus is moved only when the page is visible and the focus is either nowhere or already
    // inside the page, so a step change never pulls it out of another widget.
    if (isVisible() && (QApplication::focusWidget() == nullptr || isAncestorOf(QApplication::focusWidget()))) {
        first->lineEdit()->setFocus(Qt::OtherFocusReason);
    }
}

void ResetPasswordScreen::setLoading(bool loading) {
    isLoading_ = loading;
    continue_->setLoading(loading);
}

void ResetPasswordScreen::handleStepCancel() {
    if (!isLoading_ && currentStep_ > 0) {
        showStep(currentStep_ - 1);
    }
}

void ResetPasswordScreen::mousePressEvent(QMouseEvent *event) {
    // A click on the page's background takes the focus from the field that had it, before normal
    // handling.
    if (QWidget *focused = focusWidget()) {
        focused->clearFocus();
    }
    QWidget::mousePressEvent(event);
}

QCoro::Task<void> ResetPasswordScreen::handleStepContinue() {
    if (isLoading_) {
        co_return;
    }
    // The page may be destroyed during an await, so afterwards it is reached only through self,
    // and services is copied first for the same reason.
    QPointer<ResetPasswordScreen> self(this);
    const SignInServices services = page_.services();
    setLoading(true);
    try {
        // The address as the sign-in page sends it: an account is found by its lower-case form.
        const QString email = AuthFormRules::normalizedEmail(email_->text());
        if (currentStep_ == 0) {
            // An invalid address or a missing auth holder skips the request; the page stays on
            // step 0 and only stops loading.
            if (email_->validate() && services.auth) {
                co_await services.auth->requestPasswordReset(email);
                // Advances only while this page is still on top.
                if (self && self->page_.isShown()) {
                    self->showStep(1);
                }
            }
        } else if (validateFields({code_, newPassword_, confirm_}) && services.auth) {
            // Arguments go as address, new password, code; the confirmation is only validated and
            // is never sent.
            co_await services.auth->resetPassword(email, newPassword_->text(), code_->text());
            if (self && self->page_.isShown()) {
                self->page_.notify(QStringLiteral("success"), t(self, QStringLiteral("passwordResetSuccessful")));
                self->page_.go(RoutePaths::login);
            }
        }
    } catch (...) {
        // The sign-in state has told the user; the step stays where it was.
    }
    // Reached after success and failure alike; skipped once the page has been destroyed.
    if (self && self->isLoading_) {
        self->setLoading(false);
    }
}
