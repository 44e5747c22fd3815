#pragma once

#include <QList>
#include <QString>

#include <optional>

#include "ui/settings/rounded_dialog.h"

class QComboBox;
class QLabel;
class QLineEdit;

// One choice of the endpoint picker.
struct EndpointOption {
    QString label;
    QString url;
};

// The picker of the backend's base URL: the known endpoints in a drop-down, or a custom
// URL typed in a field (checked on save). Closes through the global navigator with the
// chosen URL, or with nothing when cancelled.
class EndpointPickerDialog : public RoundedDialog {
    Q_OBJECT
public:
    // `options` in the order shown; `defaultUrl` is selected unless `storedOverride` is set.
    EndpointPickerDialog(QList<EndpointOption> options, const QString &defaultUrl,
                         const std::optional<QString> &storedOverride, QWidget *parent = nullptr);

    // The options of the picker: the predefined endpoints (the configured default marked),
    // the configured default when none of them is it, default first, then by label.
    static QList<EndpointOption> optionsFor(const QString &defaultUrl);

    QComboBox *choices() const { return choices_; }
    QLineEdit *customField() const { return custom_; }
    QLabel *errorLabel() const { return error_; }
    bool customMode() const { return customMode_; }

    void choose(int index);
    void save();

    static inline const QString kCustom = QStringLiteral("__custom__");

private:
    void showError(const QString &key);

    QList<EndpointOption> options_;
    QComboBox *choices_ = nullptr;
    QLineEdit *custom_ = nullptr;
    QLabel *customLabel_ = nullptr;
    QLabel *error_ = nullptr;
    bool customMode_ = false;
    QString selectedUrl_;
};
