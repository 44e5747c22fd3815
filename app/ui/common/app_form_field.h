#pragma once

#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QAction;
class QLabel;
class QLineEdit;

// A labelled text field of the sign-in forms: the label above, the field with an
// optional leading icon and an optional trailing show/hide toggle for secrets, and below
// it the message of the last failed validation. Forms validate on submit; after that the
// text is checked again as the user corrects it.
class AppFormField : public QWidget {
    Q_OBJECT
public:
    // Answers the translation key of the message to show, or nothing when the text is fine.
    using Validator = std::function<std::optional<QString>(const QString &text)>;

    struct Options {
        QString label;                       // translation key
        std::optional<QString> hintText;     // translation key
        std::optional<char32_t> prefixIcon;  // icon code point
        bool obscureText = false;
        bool visibilityToggle = false;  // a trailing button that shows or hides the text
        Qt::InputMethodHints keyboardType = Qt::ImhNone;
        Validator validator;
    };

    explicit AppFormField(Options options, QWidget *parent = nullptr);

    QLineEdit *lineEdit() const { return edit_; }
    QString text() const;
    void setText(const QString &text);

    bool obscureText() const { return obscure_; }
    void setObscureText(bool obscure);
    QAction *visibilityAction() const { return visibilityAction_; }

    // Runs the validator and shows its message (or clears it); true when the text passes.
    bool validate();
    // The key of the message shown, if any.
    std::optional<QString> errorKey() const { return errorKey_; }
    QString errorText() const;

Q_SIGNALS:
    // Return was pressed in the field.
    void submitted();

private:
    void showError(std::optional<QString> key);
    void applyTheme();

    Options options_;
    QLabel *label_ = nullptr;
    QLineEdit *edit_ = nullptr;
    QLabel *error_ = nullptr;
    QAction *prefixAction_ = nullptr;
    QAction *visibilityAction_ = nullptr;
    bool obscure_ = false;
    std::optional<QString> errorKey_;
    bool validatedOnce_ = false;
};

// Validates every field (so each shows its message) and answers whether all passed.
bool validateFields(std::initializer_list<AppFormField *> fields);
