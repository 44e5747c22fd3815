#pragma once

#include <QDialog>

class QPushButton;

// The modal question "may the agent control this computer?": a title with an icon, three
// paragraphs, "reject" and "proceed". Only its buttons or dismiss() close it: Escape and
// the window's close button do nothing.
class RemoteControlConsentDialog : public QDialog {
    Q_OBJECT
public:
    RemoteControlConsentDialog(const QString &agentName, QWidget *parent = nullptr);

    // Closes with the answer false (the agent cancelled).
    void dismiss();

    QPushButton *rejectButton() const { return reject_; }
    QPushButton *proceedButton() const { return proceed_; }

    void reject() override;

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void finish(bool answer);

    bool finished_ = false;
    QPushButton *reject_ = nullptr;
    QPushButton *proceed_ = nullptr;
};
