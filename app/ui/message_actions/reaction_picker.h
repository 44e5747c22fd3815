#pragma once

#include <QFrame>
#include <QPropertyAnimation>
#include <QSet>
#include <QStringList>

// One emoji of the quick reaction picker: grows to 1.25 while hovered and sits on a
// tinted circle when the signed-in client already reacted with it.
class PickerEmojiButton : public QWidget {
    Q_OBJECT
    Q_PROPERTY(qreal scale READ scale WRITE setScale)
public:
    PickerEmojiButton(const QString &emoji, bool reactedByMe, QWidget *parent = nullptr);

    QString emoji() const { return emoji_; }
    bool reactedByMe() const { return reactedByMe_; }
    qreal scale() const { return scale_; }
    void setScale(qreal scale);
    QSize sizeHint() const override;

Q_SIGNALS:
    void tapped(const QString &emoji);

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void animateTo(qreal scale);

    QString emoji_;
    bool reactedByMe_ = false;
    qreal scale_ = 1.0;
    QPropertyAnimation grow_;
};

// The six quick reactions in a rounded popup panel 280 wide, placed under a point and
// kept 8 pixels inside the window.
class ReactionPicker : public QFrame {
    Q_OBJECT
public:
    static constexpr int kWidth = 280;
    static const QStringList &quickEmoji();  // 👍 ❤️ 😂 😮 😢 🙏

    // The panel's top-left in the overlay's coordinates for a point in them.
    static QPoint placement(const QPoint &at, const QSize &overlay);

    ReactionPicker(const QSet<QString> &reactedByMe, QWidget *parent = nullptr);

    // Opens under `globalPos`, placed inside `overlay` (the window).
    void popupAt(const QPoint &globalPos, const QWidget *overlay);
    QList<PickerEmojiButton *> buttons() const { return buttons_; }

Q_SIGNALS:
    void picked(const QString &emoji);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QList<PickerEmojiButton *> buttons_;
};
