#pragma once

#include <QColor>
#include <QFrame>
#include <QString>
#include <QWidget>

#include <optional>

class QLabel;
class QVBoxLayout;

// The pieces of the settings screen: rows of the page form, tiles of the compact form,
// the cards that group them, and the section labels above the cards.

// A section label: its text in upper case, weight 600, spaced, at 55 % opacity.
QLabel *settingsSectionLabel(const QString &key, int verticalPadding, QWidget *parent);

// A rounded card holding rows separated by thin indented dividers.
class SettingsCard : public QFrame {
    Q_OBJECT
public:
    SettingsCard(int radius, qreal fillOpacity, int dividerIndentEnd, QWidget *parent = nullptr);
    void addRow(QWidget *row);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int radius_;
    qreal fillOpacity_;
    int dividerIndentEnd_;
    QVBoxLayout *rows_;
};

// A tappable row: a leading icon (in a tinted chip on the page, bare in a tile), the
// title over an optional subtitle, and trailing widgets. Emits clicked on a press and on
// Enter or Space.
class SettingsRow : public QWidget {
    Q_OBJECT
public:
    struct Look {
        char32_t icon = 0;
        QColor iconColor;
        std::optional<QColor> chipColor;  // set: the page form's 40 x 40 chip
        QString titleKey;
        std::optional<QColor> titleColor;
        QString subtitleKey;  // empty: none
    };
    explicit SettingsRow(const Look &look, QWidget *parent = nullptr);

    void addTrailing(QWidget *widget);
    // A widget under the title (the compact language tile's drop-down).
    void addBelowTitle(QWidget *widget);
    QLabel *titleLabel() const { return title_; }

Q_SIGNALS:
    void clicked();

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    QLabel *title_ = nullptr;
    QVBoxLayout *text_ = nullptr;
    class QHBoxLayout *row_ = nullptr;
    bool hovered_ = false;
};

// The chevron at the end of a row that opens something; mirrored right to left.
QWidget *settingsChevron(QWidget *parent);
