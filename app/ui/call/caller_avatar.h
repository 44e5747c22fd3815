#pragma once

#include <QString>
#include <QVariantAnimation>
#include <QWidget>

// The caller's round avatar: initials on a colour taken from the name (a person icon when
// the name has no letters), optionally with two rings pulsing outwards while a call rings.
class CallerAvatar : public QWidget {
    Q_OBJECT
public:
    CallerAvatar(const QString &name, int radius, bool pulsing, QWidget *parent = nullptr);

    void setName(const QString &name);
    // The first letters of up to two words, upper-cased; empty when there are none.
    static QString initialsOf(const QString &name);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;

private:
    QString name_;
    int radius_;
    bool pulsing_;
    QVariantAnimation pulse_;
};
