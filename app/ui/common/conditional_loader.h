#pragma once

#include <QPushButton>
#include <QWidget>

class LoadingSpinner;
class QLabel;
class QStackedLayout;

// Its child, or while loading only a 20 by 20 white progress ring in its place.
class ConditionalLoader : public QWidget {
    Q_OBJECT
public:
    ConditionalLoader(bool loading, QWidget *child, QWidget *parent = nullptr);

    bool loading() const { return loading_; }
    void setLoading(bool loading);
    QWidget *child() const { return child_; }
    QWidget *indicator() const;

private:
    bool loading_ = false;
    QWidget *child_ = nullptr;
    QWidget *indicatorBox_ = nullptr;
    QStackedLayout *stack_ = nullptr;
};

// The sign-in forms' submit button: a translated label that gives way to the progress
// ring while its request runs; the button is disabled meanwhile.
class LoadingButton : public QPushButton {
    Q_OBJECT
public:
    explicit LoadingButton(const QString &labelKey, QWidget *parent = nullptr);

    void setLoading(bool loading);
    bool isLoading() const { return loader_->loading(); }
    void setLabelKey(const QString &key);
    // The one look of a form's main button: 50 high, label 16 in weight 600, the theme's
    // fill and corner radius.
    void usePrimaryLook();
    QLabel *label() const { return label_; }
    ConditionalLoader *loader() const { return loader_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    static constexpr int kLabelPadding = 24;
    static constexpr int kPrimaryHeight = 50;

private:
    QString labelKey_;
    QLabel *label_ = nullptr;
    ConditionalLoader *loader_ = nullptr;
};
