// The widget half of the localization helpers declared in localizations.h: it belongs to
// the UI library, so the logic never links a widget through them.
#include <QAbstractButton>
#include <QLabel>

#include "localization/localizations.h"

void bindText(QLabel *label, const QString &key, const TranslationParams &params) {
    if (label == nullptr) {
        return;
    }
    label->setTextFormat(Qt::PlainText);
    retranslate(label, [label, key, params] { label->setText(t(label, key, params)); });
}

void bindText(QAbstractButton *button, const QString &key, const TranslationParams &params) {
    if (button == nullptr) {
        return;
    }
    retranslate(button, [button, key, params] { button->setText(t(button, key, params)); });
}

void bindToolTip(QWidget *widget, const QString &key, const TranslationParams &params) {
    if (widget == nullptr) {
        return;
    }
    retranslate(widget, [widget, key, params] { widget->setToolTip(plainToolTip(t(widget, key, params))); });
}
