#pragma once

#include <QColor>
#include <QLabel>
#include <QTimer>
#include <QWidget>

// "Getting there" with 0 to 3 dots, one more every 450 ms while visible.
class AnimatedGettingThereText : public QLabel {
    Q_OBJECT
public:
    AnimatedGettingThereText(QString baseText, QColor colour, QWidget *parent = nullptr);

    int dotCount() const { return dots_; }
    void setColour(const QColor &colour);

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void tick();
    void render();

    QString baseText_;
    int dots_ = 0;
    QTimer timer_;
};

// A 28x28 ring that spins while visible.
class LoadingSpinner : public QWidget {
    Q_OBJECT
public:
    explicit LoadingSpinner(QWidget *parent = nullptr);
    void setColour(const QColor &colour);

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    QColor colour_;
    int angle_ = 0;
    QTimer timer_;
};

// The screen shown while start-up runs: logo, spinner and the animated text.
class DesktopLoadingScreen : public QWidget {
    Q_OBJECT
public:
    explicit DesktopLoadingScreen(QString gettingThereText, QWidget *parent = nullptr);

    static bool systemIsDark(const QWidget *widget);

Q_SIGNALS:
    // The screen has been painted for the first time.
    void firstPainted();

protected:
    void changeEvent(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void applyBrightness();

    bool dark_ = false;
    bool painted_ = false;
    QLabel *logo_ = nullptr;
    LoadingSpinner *spinner_ = nullptr;
    AnimatedGettingThereText *text_ = nullptr;
};
