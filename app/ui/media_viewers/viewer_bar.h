#pragma once

#include <QString>
#include <QWidget>

class QToolButton;

// The transparent bar on top of a full-screen viewer: a white close button at the start
// and, when asked for, a white save button at the end.
class ViewerBar : public QWidget {
    Q_OBJECT
public:
    ViewerBar(bool withSave, QWidget *parent);

    QToolButton *closeButton() const { return close_; }
    QToolButton *saveButton() const { return save_; }

    static QToolButton *whiteIconButton(const QString &icon, const QString &name, QWidget *parent);

Q_SIGNALS:
    void closeRequested();
    void saveRequested();

private:
    QToolButton *close_ = nullptr;
    QToolButton *save_ = nullptr;
};
