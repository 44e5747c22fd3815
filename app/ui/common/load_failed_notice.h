#pragma once

#include <QWidget>

class QLabel;
class QPushButton;

// A load that failed, said in place of what it would have shown, with a button to try
// again: an error is not mistaken for an empty list or thread.
class LoadFailedNotice : public QWidget {
    Q_OBJECT
public:
    LoadFailedNotice(const QString &textKey, QWidget *parent = nullptr);

    QLabel *label() const { return label_; }
    QPushButton *retryButton() const { return retry_; }

Q_SIGNALS:
    void retryRequested();

private:
    void restyle();

    QLabel *label_ = nullptr;
    QPushButton *retry_ = nullptr;
};
