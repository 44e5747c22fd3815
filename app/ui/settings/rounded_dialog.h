#pragma once

#include <QDialog>
#include <QPointer>
#include <QString>

class QHBoxLayout;
class QLabel;
class QPushButton;
class QVBoxLayout;

// A frameless dialog with rounded corners in the theme's dialog colours: a title, a
// content column and a row of actions at the end. Closed through the global navigator.
// Escape and the window's close act as its Cancel: they end the dialog as Cancel does, and
// do nothing while Cancel is disabled (a sign-out in progress keeps its dialog).
class RoundedDialog : public QDialog {
    Q_OBJECT
public:
    RoundedDialog(const QString &titleKey, int radius, QWidget *parent = nullptr);

    QVBoxLayout *content() const { return content_; }
    QHBoxLayout *actions() const { return actions_; }
    QLabel *title() const { return title_; }

    // A text button "cancelButton" at the current end of the actions; Escape clicks it
    // while it is enabled. The caller connects what it does.
    QPushButton *addCancelButton();
    // Without a Cancel, Escape closes the dialog with nothing only when it is dismissible.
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
    QPointer<QPushButton> cancel_;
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
