/*
 * Lets the user pick the backend base URL, either from a combo box of known endpoints or by typing
 * a custom one. optionsFor builds the list of choices. The constructor shows that list plus a
 * trailing custom entry and preselects an entry from the stored override. choose switches between
 * listed and custom mode, and save closes the dialog through GlobalNavigator with the chosen URL.
 * customMode_ and selectedUrl_ are the state these steps share: in listed mode selectedUrl_ is the
 * result, and in custom mode the trimmed field text is, once ApiEndpoints::checkCustomUrl accepts
 * it.
 */
#include "screens/developer_options/endpoint_picker_dialog.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>

#include "localization/localizations.h"
#include "router/navigator.h"
#include "screens/developer_options/api_endpoints.h"
#include "themes/theme_manager.h"

// Labels are translated through ::tr with each predefined endpoint's key, and the endpoint whose
// URL equals defaultUrl gets the default suffix appended. If none matches, an extra entry labelled
// as the configured default is added, so the default is always among the options.
QList<EndpointOption> EndpointPickerDialog::optionsFor(const QString &defaultUrl) {
    QList<EndpointOption> options;
    bool defaultListed = false;
    for (const ApiEndpoints::Predefined &endpoint : ApiEndpoints::predefined()) {
        QString label = ::tr(endpoint.labelKey);
        if (endpoint.url == defaultUrl) {
            label += ::tr(QStringLiteral("developerDefaultSuffix"));
            defaultListed = true;
        }
        options.append({label, endpoint.url});
    }
    if (!defaultListed) {
        options.append({::tr(QStringLiteral("developerConfiguredDefault")), defaultUrl});
    }
    // stable_sort puts entries with the default URL first and orders the rest by label, with ties
    // keeping the predefined order. Example: predefined "Prod" and "Dev" with a default equal to
    // Dev's URL give Dev (with its suffix) first, then Prod.
    std::stable_sort(options.begin(), options.end(), [&](const EndpointOption &a, const EndpointOption &b) {
        const bool aDefault = a.url == defaultUrl;
        const bool bDefault = b.url == defaultUrl;
        if (aDefault != bDefault) {
            return aDefault;
        }
        return a.label < b.label;
    });
    return options;
}

EndpointPickerDialog::EndpointPickerDialog(QList<EndpointOption> options, const QString &defaultUrl,
                                           const std::optional<QString> &storedOverride, QWidget *parent)
    : RoundedDialog(QStringLiteral("developerSelectApiEndpoint"), 20, parent), options_(std::move(options)) {
    setObjectName(QStringLiteral("endpointPicker"));
    setMinimumWidth(440);
    auto *label = new QLabel(this);
    bindText(label, QStringLiteral("developerAvailableEndpoints"));
    choices_ = new QComboBox(this);
    choices_->setObjectName(QStringLiteral("endpointChoices"));
    choices_->setMaximumWidth(360);
    choices_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    for (const EndpointOption &option : options_) {
        // Each entry shows "label (url)" and carries the bare URL as item data, which findData and
        // choose read back. The tooltip repeats the URL for when the text is cut at the 360 pixel
        // width.
        choices_->addItem(option.label + QStringLiteral(" (") + option.url + QStringLiteral(")"), option.url);
        choices_->setItemData(choices_->count() - 1, option.url, Qt::ToolTipRole);
    }
    // The custom entry is always last and carries kCustom as its data, so it is told apart from
    // real URLs by value and its index is count() - 1.
    choices_->addItem(t(this, QStringLiteral("developerCustomUrl")), kCustom);
    label->setBuddy(choices_);
    content()->addWidget(label);
    content()->addWidget(choices_);

    customLabel_ = new QLabel(this);
    bindText(customLabel_, QStringLiteral("developerCustomBaseUrl"));
    custom_ = new QLineEdit(this);
    custom_->setObjectName(QStringLiteral("customUrlField"));
    custom_->setInputMethodHints(Qt::ImhUrlCharactersOnly | Qt::ImhNoAutoUppercase);
    custom_->setPlaceholderText(t(this, QStringLiteral("developerCustomUrlHint")));
    customLabel_->setBuddy(custom_);
    error_ = new QLabel(this);
    error_->setObjectName(QStringLiteral("customUrlError"));
    error_->setWordWrap(true);
    error_->setStyleSheet(
        QStringLiteral("color: %1; font-size: 12px;").arg(currentTheme(this).colorScheme.error.name()));
    content()->addSpacing(12);
    content()->addWidget(customLabel_);
    content()->addWidget(custom_);
    content()->addWidget(error_);
    content()->addStretch(1);

    QPushButton *cancel = addCancelButton();
    auto *saveButton = new QPushButton(this);
    saveButton->setObjectName(QStringLiteral("saveButton"));
    bindText(saveButton, QStringLiteral("save"));
    saveButton->setDefault(true);
    actions()->addWidget(saveButton);
    connect(cancel, &QPushButton::clicked, this, [this] { GlobalNavigator::closeDialog(this); });
    connect(saveButton, &QPushButton::clicked, this, &EndpointPickerDialog::save);
    connect(custom_, &QLineEdit::returnPressed, this, &EndpointPickerDialog::save);

    // The stored override when it is listed, else custom mode with it; the default otherwise.
    selectedUrl_ = defaultUrl;
    // An empty stored override counts as none. An override that is not among options_ opens the
    // dialog in custom mode with that text prefilled, and selectedUrl_ stays at the default.
    if (storedOverride && !storedOverride->isEmpty()) {
        const auto listed = std::find_if(options_.cbegin(), options_.cend(),
                                         [&](const EndpointOption &o) { return o.url == *storedOverride; });
        if (listed != options_.cend()) {
            selectedUrl_ = *storedOverride;
        } else {
            customMode_ = true;
            custom_->setText(*storedOverride);
        }
    }
    // If selectedUrl_ is not among the entries, findData gives -1 and std::max clamps it to 0,
    // which selects the first entry.
    const int initial = customMode_ ? choices_->count() - 1 : choices_->findData(selectedUrl_);
    choices_->setCurrentIndex(std::max(initial, 0));
    connect(choices_, &QComboBox::activated, this, &EndpointPickerDialog::choose);
    customLabel_->setVisible(customMode_);
    custom_->setVisible(customMode_);
    error_->hide();
}

// Called with the index the combo box reports on activation. Entries without item data are
// ignored. Picking a listed URL leaves custom mode and wipes the typed text and any error. Picking
// the custom entry keeps both, so an earlier error shows again. adjustSize lets the dialog grow or
// shrink as the custom field appears or hides.
void EndpointPickerDialog::choose(int index) {
    const QString value = choices_->itemData(index).toString();
    if (value.isEmpty()) {
        return;
    }
    if (value == kCustom) {
        customMode_ = true;  // the custom text and any error stay
    } else {
        customMode_ = false;
        selectedUrl_ = value;
        custom_->clear();
        error_->clear();
        error_->hide();
    }
    choices_->setCurrentIndex(index);
    customLabel_->setVisible(customMode_);
    custom_->setVisible(customMode_);
    error_->setVisible(customMode_ && !error_->text().isEmpty());
    if (customMode_) {
        custom_->setFocus();
    }
    adjustSize();
}

// The dynamic "error" property only affects the style sheet after unpolish and polish make the
// style reapply to the field.
void EndpointPickerDialog::showError(const QString &key) {
    error_->setText(t(this, key));
    error_->show();
    custom_->setProperty("error", true);
    custom_->style()->unpolish(custom_);
    custom_->style()->polish(custom_);
}

// In listed mode the result is selectedUrl_, with no check. In custom mode the trimmed text must
// pass checkCustomUrl; an insecure or invalid URL shows the matching message and keeps the dialog
// open.
void EndpointPickerDialog::save() {
    if (!customMode_) {
        GlobalNavigator::closeDialog(this, selectedUrl_);
        return;
    }
    const QString text = custom_->text().trimmed();
    switch (ApiEndpoints::checkCustomUrl(text)) {
        case ApiEndpoints::CustomUrlError::none:
            GlobalNavigator::closeDialog(this, text);
            return;
        case ApiEndpoints::CustomUrlError::insecure:
            showError(QStringLiteral("developerHttpsRequired"));
            return;
        case ApiEndpoints::CustomUrlError::invalid:
            showError(QStringLiteral("developerInvalidUrl"));
            return;
    }
}
