#pragma once

#include <QDialog>
#include <QList>

#include "models/chat/presence_info.h"

class QListWidget;

// The members of a group conversation: "<count> Participants" with a close button over a
// list of rows, each a letter avatar, the user name and whether it is a client or an agent.
class ParticipantsDialog : public QDialog {
    Q_OBJECT
public:
    ParticipantsDialog(const QList<UserPresenceInfo> &participants, QWidget *parent = nullptr);

    QListWidget *list() const { return list_; }

private:
    QListWidget *list_;
};
