#pragma once

#include <QDialog>

class QPushButton;

// The question "may the agent control this computer?": a title with an icon, three
// paragraphs, "reject" and "proceed". It blocks nothing else of the window, so the call
// can be ended while it is open. Closing it in any other way (the window's close button,
// Escape) is a refusal; dismiss() closes it when the request ends elsewhere.
class RemoteControlConsentDialog : public QDialog {
    Q_OBJECT
public:
    RemoteControlConsentDialog(const QString &agentName, QWidget *parent = nullptr);

    // Closes with the answer false (the agent cancelled).
    void dismiss();

    QPushButton *rejectButton() const { return reject_; }
    QPushButton *proceedButton() const { return proceed_; }

    // Escape and the window's close button come here: a refusal.
    void reject() override;

private:
    void finish(bool answer);

    bool finished_ = false;
    QPushButton *reject_ = nullptr;
    QPushButton *proceed_ = nullptr;
};
