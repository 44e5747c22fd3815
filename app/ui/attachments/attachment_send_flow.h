#pragma once

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QStringList>

#include <optional>

class ChatCubit;
class QWidget;

// Files chosen for a conversation (picked, pasted or dropped): shown on the caption
// screen over `context`, then sent with the caption through the chat engine to the
// conversation that was selected when they were chosen. Nothing is sent when the
// screen is closed or emptied. Files over `limitBytes` never reach the caption screen,
// and kept files over it together are not sent: the user is told either way. Files a paste
// or drop wrote are removed afterwards either way.
QCoro::Task<void> reviewAndSendFiles(QWidget *context, QPointer<ChatCubit> chat, QStringList paths,
                                     std::optional<qint64> replyToMessageId, qint64 limitBytes);
