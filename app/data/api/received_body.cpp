#include "data/api/received_body.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

namespace ReceivedBody {

void requestUnencoded(QNetworkRequest &request) {
    // Setting the header also turns Qt's own decoding off, so a server that codes the body
    // anyway is seen below instead of decoded out of reach of the length.
    request.setRawHeader("Accept-Encoding", "identity");
}

QString whyIncomplete(const QNetworkReply &reply, qint64 received) {
    if (reply.operation() == QNetworkAccessManager::HeadOperation) {
        return {};
    }
    const int status = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if ((status >= 100 && status < 200) || status == 204 || status == 304) {
        return {};
    }
    const QByteArray coding = reply.rawHeader("Content-Encoding").trimmed().toLower();
    if (!coding.isEmpty() && coding != "identity") {
        return QStringLiteral("The server sent the body coded as %1, which was not asked for")
            .arg(QString::fromLatin1(coding));
    }
    const QVariant announced = reply.header(QNetworkRequest::ContentLengthHeader);
    if (!announced.isValid()) {
        return {};
    }
    const qint64 length = announced.toLongLong();
    if (received < length) {
        return QStringLiteral("The download was cut short: %1 of %2 bytes arrived").arg(received).arg(length);
    }
    if (received > length) {
        return QStringLiteral("The server sent %1 bytes where it announced %2").arg(received).arg(length);
    }
    return {};
}

}  // namespace ReceivedBody
