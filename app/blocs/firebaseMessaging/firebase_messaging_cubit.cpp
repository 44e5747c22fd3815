#include "blocs/firebaseMessaging/firebase_messaging_cubit.h"

#include "data/logger/logger_repository.h"

std::shared_ptr<PushMessageStream> PushMessageStream::empty() {
    return std::make_shared<PushMessageStream>();
}

std::shared_ptr<PushTokenStream> PushTokenStream::empty() {
    return std::make_shared<PushTokenStream>();
}

QString FirebaseMessagingState::toString() const {
    return QStringLiteral("FirebaseMessagingState(data: %1, streams: %2)")
        .arg(data.isNull() ? QStringLiteral("null") : data.toString(),
             firebaseMessage == firebaseMessageController ? QStringLiteral("initialized") : QStringLiteral("empty"));
}

FirebaseMessagingCubit::FirebaseMessagingCubit(LoggerRepository &logger, QObject *parent)
    : Cubit<FirebaseMessagingState>(initialState(), parent), logger_(logger) {}

FirebaseMessagingState FirebaseMessagingCubit::initialState() {
    FirebaseMessagingState state;
    state.firebaseMessageController = std::make_shared<PushMessageStream>();
    state.firebaseMessage = PushMessageStream::empty();
    state.firebaseNewTokenController = std::make_shared<PushTokenStream>();
    state.firebaseNewToken = PushTokenStream::empty();
    return state;
}

void FirebaseMessagingCubit::initStreams() {
    FirebaseMessagingState next = state();
    next.data = QVariant();
    next.firebaseMessage = next.firebaseMessageController;
    next.firebaseNewToken = next.firebaseNewTokenController;
    emit(std::move(next));
}

QCoro::Task<void> FirebaseMessagingCubit::initFirebaseMessaging() {
    initStreams();
    logger_.debug(QStringLiteral("Skipping Firebase Messaging on desktop (Centrifugo handles realtime)"));
    co_return;
}
