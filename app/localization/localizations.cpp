#include "localization/localizations.h"

#include <QTextDocument>

#include "core/detached.h"
#include "localization/translations_delegate.h"

Localizations &Localizations::instance() {
    static Localizations *scope = new Localizations();  // lives as long as the process
    return *scope;
}

void Localizations::setDelegate(std::shared_ptr<TranslationsDelegate> delegate) {
    delegate_ = std::move(delegate);
    if (delegate_ && !locale_.isEmpty()) {
        setLocale(locale_);  // a locale chosen before the delegate existed loads now
    }
}

void Localizations::setLocale(const Locale &locale) {
    locale_ = locale;
    const quint64 generation = ++generation_;
    std::shared_ptr<TranslationsDelegate> delegate = delegate_;
    if (!delegate) {
        return;
    }
    auto run = [](QPointer<Localizations> self, std::shared_ptr<TranslationsDelegate> keep, Locale wanted,
                  quint64 gen) -> QCoro::Task<void> {
        Translations loaded = co_await keep->load(wanted);
        if (!self || self->generation_ != gen) {
            co_return;  // a newer selection is on its way
        }
        if (self->current_ && *self->current_ == loaded) {
            co_return;
        }
        self->current_ = std::move(loaded);
        Q_EMIT self->changed();
    };
    Detached::run(run(QPointer<Localizations>(this), delegate, locale, generation),
                  QStringLiteral("Loading translations"));
}

QString Localizations::translate(const QString &key, const TranslationParams &params) const {
    if (current_) {
        return current_->translate(key, params);
    }
    return FallbackTranslations::translate(key, params);
}

void Localizations::resetForTesting() {
    delegate_.reset();
    locale_ = Locale();
    current_.reset();
    ++generation_;
}

QString plainToolTip(const QString &text) {
    // A tool tip that looks like markup is rendered as markup; escaped inside a
    // paragraph it shows exactly as written.
    if (!Qt::mightBeRichText(text)) {
        return text;
    }
    return QStringLiteral("<p style=\"white-space:pre-wrap\">") + text.toHtmlEscaped() + QStringLiteral("</p>");
}

QString t(const QWidget *context, const QString &key, const TranslationParams &params) {
    if (const Translations *translations = Translations::maybeOf(context)) {
        return translations->translate(key, params);
    }
    return FallbackTranslations::translate(key, params);
}

QString tr(const QString &key, const TranslationParams &params) {
    return Localizations::instance().translate(key, params);
}

void retranslate(QObject *owner, std::function<void()> apply) {
    if (owner == nullptr || !apply) {
        return;
    }
    apply();
    QObject::connect(&Localizations::instance(), &Localizations::changed, owner, std::move(apply));
}
