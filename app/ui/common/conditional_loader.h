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
    QLabel *label() const { return label_; }
    ConditionalLoader *loader() const { return loader_; }

private:
    QString labelKey_;
    QLabel *label_ = nullptr;
    ConditionalLoader *loader_ = nullptr;
};
