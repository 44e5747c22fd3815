#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QString>
#include <QTimer>

// A round call button: a filled circle with a white (or given) icon and a label under it.
// Hover and press darken the circle; keyboard focus draws a ring. While loading it shows
// a spinner in place of the icon and takes no clicks.
class CallActionButton : public QAbstractButton {
    Q_OBJECT
public:
    struct Look {
        int radius = 30;
        int iconSize = 30;
        QColor iconColor = Qt::white;
        QColor labelColor;  // invalid: the palette's text colour at 75 %
        int labelSize = 14;
    };

    CallActionButton(QString iconName, const QString &label, QColor background, QWidget *parent = nullptr);
    CallActionButton(QString iconName, const QString &label, QColor background, Look look, QWidget *parent = nullptr);

    void setIconName(const QString &name);
    void setLabel(const QString &label);
    void setBackgroundColor(const QColor &color);
    void setLoading(bool loading);
    bool isLoading() const { return loading_; }
    QString iconName() const { return iconName_; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool hitButton(const QPoint &pos) const override;

private:
    QString iconName_;
    QColor background_;
    Look look_;
    bool loading_ = false;
    int spinnerAngle_ = 0;
    QTimer spinner_;
};
