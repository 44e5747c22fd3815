#pragma once

#include <QDialog>
#include <QString>

class QHBoxLayout;
class QLabel;
class QVBoxLayout;

// A frameless dialog with rounded corners in the theme's dialog colours: a title, a
// content column and a row of actions at the end. Closed through the global navigator.
class RoundedDialog : public QDialog {
    Q_OBJECT
public:
    RoundedDialog(const QString &titleKey, int radius, QWidget *parent = nullptr);

    QVBoxLayout *content() const { return content_; }
    QHBoxLayout *actions() const { return actions_; }
    QLabel *title() const { return title_; }

    // Ignores Escape and the close button: the dialog ends only through its actions.
    void setDismissible(bool dismissible) { dismissible_ = dismissible; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void reject() override;

private:
    int radius_;
    bool dismissible_ = false;
    QLabel *title_ = nullptr;
    QVBoxLayout *content_ = nullptr;
    QHBoxLayout *actions_ = nullptr;
};

// A small white (or `color`) spinning ring for busy buttons.
class BusyRing : public QWidget {
    Q_OBJECT
public:
    explicit BusyRing(int size, QColor color, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
    void timerEvent(QTimerEvent *event) override;

private:
    QColor color_;
    int angle_ = 0;
};
