#pragma once

#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>

#include "localization/locale.h"
#include "localization/translations.h"

class QAbstractButton;
class QLabel;
class QWidget;
class TranslationsDelegate;

// The application's localization scope: the selected locale and the Translations
// loaded for it. Until a load has completed, texts come from the bundled English
// table, so a screen never waits for the network to show words. changed() fires when
// a new table is in place; widgets retranslate on it.
class Localizations : public QObject {
    Q_OBJECT
public:
    static Localizations &instance();

    // The delegate that produces tables (built by the root widget with the locales URL);
    // a locale already selected is loaded through it at once.
    void setDelegate(std::shared_ptr<TranslationsDelegate> delegate);
    TranslationsDelegate *delegate() const { return delegate_.get(); }

    // Selects a locale and loads its table in the background; the table on screen
    // stays until the new one is ready. A later selection wins over an earlier one.
    void setLocale(const Locale &locale);
    Locale locale() const { return locale_; }

    // The loaded table, or nothing before the first load has completed.
    const Translations *current() const { return current_ ? &*current_ : nullptr; }

    QString translate(const QString &key, const TranslationParams &params = {}) const;

    // Tests: back to no delegate, no table.
    void resetForTesting();

Q_SIGNALS:
    void changed();

private:
    using QObject::QObject;

    std::shared_ptr<TranslationsDelegate> delegate_;
    Locale locale_;
    std::optional<Translations> current_;
    quint64 generation_ = 0;
};

// The text of a key for a widget: the loaded table when there is one, otherwise the
// bundled English table. `context` may be null.
QString t(const QWidget *context, const QString &key, const TranslationParams &params = {});

// The same for code without a widget. Inside a QObject subclass write ::tr(...), as the
// class's own tr() hides this one.
QString tr(const QString &key, const TranslationParams &params = {});

// Runs `apply` now and again whenever the tables change, for as long as `owner` lives.
void retranslate(QObject *owner, std::function<void()> apply);

// The widget helpers below are defined in the UI library (text_binding.cpp).

// Keeps a label's or button's text on a key. Texts from the tables are shown as plain
// text, never as markup.
void bindText(QLabel *label, const QString &key, const TranslationParams &params = {});
void bindText(QAbstractButton *button, const QString &key, const TranslationParams &params = {});
// A tool tip that shows `text` literally even when it looks like markup.
QString plainToolTip(const QString &text);
void bindToolTip(QWidget *widget, const QString &key, const TranslationParams &params = {});
