#pragma once

#include <QColor>
#include <QStringList>
#include <QVariantAnimation>
#include <QWidget>

// The picker's tabs: one icon per tab (Material icon names) and, at the end, a backspace
// tab. The current tab is underlined; the underline slides to a new tab.
class EmojiCategoryBar : public QWidget {
    Q_OBJECT
public:
    static constexpr int barHeight = 46;

    explicit EmojiCategoryBar(QWidget *parent = nullptr);

    void setTabs(const QStringList &iconNames, const QStringList &tooltips);
    int count() const { return int(icons_.size()); }
    int current() const { return current_; }
    void setCurrent(int index, bool animated = true);
    void setColors(const QColor &icon, const QColor &selected);
    // The tab's rectangle; index `count()` is the backspace tab.
    QRect tabRect(int index) const;

Q_SIGNALS:
    void tabChosen(int index);
    void backspace();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    bool event(QEvent *event) override;

private:
    int tabAt(const QPoint &pos) const;

    QStringList icons_;
    QStringList tooltips_;
    int current_ = 0;
    qreal indicator_ = 0;  // the underline's left edge
    QVariantAnimation slide_;
    QColor icon_;
    QColor selected_;
};
