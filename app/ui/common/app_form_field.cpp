/*
 * Builds a form field from a label, a line edit and an error label stacked in a column. Validation
 * runs only through validate(), and a failure sets an error key. showError turns that key into the
 * translated message and a dynamic "error" property on the edit. Theme changes, translation
 * changes and the show/hide toggle all call back into applyTheme or showError, so the icons,
 * colours and message follow the current state.
 */
#include "ui/common/app_form_field.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QStyle>
#include <QVBoxLayout>

#include "localization/localizations.h"
#include "themes/material_icons.h"
#include "themes/theme_manager.h"

namespace {

constexpr char32_t kVisibilityIcon = 0xE6BD;     // shown while the text is hidden
constexpr char32_t kVisibilityOffIcon = 0xE6BE;  // shown while the text is visible

}  // namespace

AppFormField::AppFormField(Options options, QWidget *parent) : QWidget(parent), options_(std::move(options)) {
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    label_ = new QLabel(this);
    label_->setTextFormat(Qt::PlainText);
    bindText(label_, options_.label);
    column->addWidget(label_);
    column->addSpacing(5);

    edit_ = new QLineEdit(this);
    edit_->setInputMethodHints(options_.keyboardType);
    edit_->setMinimumHeight(44);
    if (options_.hintText) {
        const QString hintKey = *options_.hintText;
        // The key is copied into the lambda so the placeholder can be rebuilt whenever the
        // language changes.
        retranslate(edit_, [this, hintKey] { edit_->setPlaceholderText(t(this, hintKey)); });
    }
    column->addWidget(edit_);

    error_ = new QLabel(this);
    error_->setTextFormat(Qt::PlainText);
    error_->setWordWrap(true);
    error_->setContentsMargins(12, 4, 12, 0);
    error_->hide();
    column->addWidget(error_);

    if (options_.prefixIcon) {
        // The icon starts empty; applyTheme gives it its themed colour.
        prefixAction_ = edit_->addAction(QIcon(), QLineEdit::LeadingPosition);
    }
    if (options_.visibilityToggle) {
        visibilityAction_ = edit_->addAction(QIcon(), QLineEdit::TrailingPosition);
        visibilityAction_->setObjectName(QStringLiteral("visibilityToggle"));
        connect(visibilityAction_, &QAction::triggered, this, [this] { setObscureText(!obscure_); });
    }
    // This runs after both actions exist, because it calls applyTheme, which sets their icons.
    setObscureText(options_.obscureText);
    // Starting at false lets showError compare the property with the new state and repolish only
    // on a real change.
    edit_->setProperty("error", false);
    connect(edit_, &QLineEdit::returnPressed, this, &AppFormField::submitted);
    // After the first submit the message follows the user's corrections (it goes when the
    // text passes and comes back if it fails again); before it nothing is judged while typing.
    connect(edit_, &QLineEdit::textEdited, this, [this] {
        if (validatedOnce_) {
            validate();
        }
    });
    connect(&ThemeManager::instance(), &ThemeManager::themeChanged, this, &AppFormField::applyTheme);
    // When the language changes, the message currently shown is translated again, and a hidden one
    // stays hidden.
    retranslate(error_, [this] { showError(errorKey_); });
    applyTheme();
}

QString AppFormField::text() const {
    return edit_->text();
}

void AppFormField::setText(const QString &text) {
    edit_->setText(text);
}

void AppFormField::setObscureText(bool obscure) {
    obscure_ = obscure;
    edit_->setEchoMode(obscure ? QLineEdit::Password : QLineEdit::Normal);
    applyTheme();
}

bool AppFormField::validate() {
    // From now on every edit the user makes re-runs this method.
    validatedOnce_ = true;
    std::optional<QString> key;
    // A field without a validator always passes.
    if (options_.validator) {
        key = options_.validator(edit_->text());
    }
    showError(key);
    return !key.has_value();
}

QString AppFormField::errorText() const {
    return error_->isHidden() ? QString() : error_->text();
}

void AppFormField::showError(std::optional<QString> key) {
    errorKey_ = std::move(key);
    error_->setVisible(errorKey_.has_value());
    error_->setText(errorKey_ ? t(this, *errorKey_) : QString());
    // Style sheets do not re-check property selectors on their own. Unpolishing and polishing
    // makes a rule keyed on "error" apply, and doing it only on a change avoids restyling on every
    // keystroke.
    if (edit_->property("error").toBool() != errorKey_.has_value()) {
        edit_->setProperty("error", errorKey_.has_value());
        edit_->style()->unpolish(edit_);
        edit_->style()->polish(edit_);
    }
}

void AppFormField::applyTheme() {
    const AppTheme &theme = currentTheme(this);
    const QColor labelColour = theme.input.labelColor;
    label_->setStyleSheet(QStringLiteral("color: %1;").arg(labelColour.name(QColor::HexArgb)));
    error_->setStyleSheet(QStringLiteral("color: %1; font-size: 12px;").arg(theme.colorScheme.error.name()));
    // An invalid icon colour in the theme falls back to the label's colour.
    const QColor iconColour = theme.input.iconColor.isValid() ? theme.input.iconColor : labelColour;
    if (prefixAction_ != nullptr) {
        prefixAction_->setIcon(MaterialIcons::icon(*options_.prefixIcon, iconColour, 20));
    }
    if (visibilityAction_ != nullptr) {
        // The icon shows what a click will do: one icon while the text is hidden, the other while
        // it is visible.
        visibilityAction_->setIcon(
            MaterialIcons::icon(obscure_ ? kVisibilityIcon : kVisibilityOffIcon, iconColour, 20));
    }
}

bool validateFields(std::initializer_list<AppFormField *> fields) {
    bool valid = true;
    for (AppFormField *field : fields) {
        // validate() is called before the && so that every field shows its message even after one
        // has failed. An empty list answers true.
        valid = field->validate() && valid;
    }
    return valid;
}
