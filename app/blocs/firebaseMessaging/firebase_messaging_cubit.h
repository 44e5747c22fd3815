#pragma once

#include <QCoro/QCoroTask>

#include "blocs/firebaseMessaging/firebase_messaging_state.h"
#include "core/cubit.h"

class LoggerRepository;

// Push messaging on the desktop: nothing subscribes to a cloud service (the real-time
// connection carries every event), so the state only offers streams that stay silent.
class FirebaseMessagingCubit : public Cubit<FirebaseMessagingState> {
    Q_OBJECT
public:
    explicit FirebaseMessagingCubit(LoggerRepository &logger, QObject *parent = nullptr);

    // Points the listening streams at the state's two controllers.
    void initStreams();
    QCoro::Task<void> initFirebaseMessaging();

private:
    static FirebaseMessagingState initialState();

    LoggerRepository &logger_;
};
