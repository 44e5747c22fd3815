#pragma once

#include <QPropertyAnimation>
#include <QWidget>

class QGraphicsOpacityEffect;
class QToolButton;

// The small bar beside the hovered message: reply, react and more. It fades in over
// 150 ms; react and more report the global centre of their button, where the picker and
// the menu open.
class HoverActionBar : public QWidget {
    Q_OBJECT
public:
    explicit HoverActionBar(QWidget *parent = nullptr);

    QToolButton *replyButton() const { return reply_; }
    QToolButton *reactButton() const { return react_; }
    QToolButton *moreButton() const { return more_; }
    void applyTheme();

Q_SIGNALS:
    void replyRequested();
    void reactRequested(const QPoint &globalPos);
    void moreRequested(const QPoint &globalPos);

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    QToolButton *makeButton(const QString &objectName, const QString &tooltipKey);

    QToolButton *reply_ = nullptr;
    QToolButton *react_ = nullptr;
    QToolButton *more_ = nullptr;
    QGraphicsOpacityEffect *opacity_ = nullptr;
    QPropertyAnimation fade_;
};
