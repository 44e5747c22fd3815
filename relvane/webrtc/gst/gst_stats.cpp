/*
 * Turns webrtcbin's statistics structure, whose top-level fields each hold one nested structure
 * per report, into StatsReport entries. The report type comes from the enum field "type", read
 * through the enum GType in the lazily loaded library table, and every field of a simple type is
 * copied under a camel-case name. A second pass fills in the missing "kind" of inbound and
 * outbound RTP reports from the codec report their "codecId" points to.
 */
#include "relvane/webrtc/gst/gst_stats.h"
#include "relvane/webrtc/gst/webrtc_libraries.h"

#include <gst/webrtc/webrtc.h>

#include <QHash>

namespace relvane::gst {
namespace {

// Hyphenated field names become camel case: "bytes-sent" gives "bytesSent". A trailing hyphen is
// dropped, and a doubled one raises the next letter only once, so "a--b" gives "aB".
QString camel(const char *name) {
    QString out;
    bool upper = false;
    for (const char *c = name; *c; ++c) {
        if (*c == '-') {
            upper = true;
            continue;
        }
        out.append(upper ? QChar::fromLatin1(*c).toUpper() : QChar::fromLatin1(*c));
        upper = false;
    }
    return out;
}

// Only strings and the listed scalar types are kept; any other type, such as a nested structure or
// an enum, yields an invalid QVariant, which the caller skips. That is why the enum "type" field
// shows up only as report.type. Unsigned and 64-bit values keep their width and signedness.
QVariant valueOf(const GValue *value) {
    switch (G_VALUE_TYPE(value)) {
        case G_TYPE_STRING:
            return QString::fromUtf8(g_value_get_string(value));
        case G_TYPE_UINT64:
            return QVariant::fromValue<qulonglong>(g_value_get_uint64(value));
        case G_TYPE_INT64:
            return QVariant::fromValue<qlonglong>(g_value_get_int64(value));
        case G_TYPE_UINT:
            return QVariant::fromValue<uint>(g_value_get_uint(value));
        case G_TYPE_INT:
            return g_value_get_int(value);
        case G_TYPE_DOUBLE:
            return g_value_get_double(value);
        case G_TYPE_BOOLEAN:
            return static_cast<bool>(g_value_get_boolean(value));
        default:
            return QVariant();
    }
}

// Any value the switch does not list falls through and gives "unknown".
QString typeName(GstWebRTCStatsType type) {
    switch (type) {
        case GST_WEBRTC_STATS_CODEC:
            return QStringLiteral("codec");
        case GST_WEBRTC_STATS_INBOUND_RTP:
            return QStringLiteral("inbound-rtp");
        case GST_WEBRTC_STATS_OUTBOUND_RTP:
            return QStringLiteral("outbound-rtp");
        case GST_WEBRTC_STATS_REMOTE_INBOUND_RTP:
            return QStringLiteral("remote-inbound-rtp");
        case GST_WEBRTC_STATS_REMOTE_OUTBOUND_RTP:
            return QStringLiteral("remote-outbound-rtp");
        case GST_WEBRTC_STATS_CSRC:
            return QStringLiteral("csrc");
        case GST_WEBRTC_STATS_PEER_CONNECTION:
            return QStringLiteral("peer-connection");
        case GST_WEBRTC_STATS_DATA_CHANNEL:
            return QStringLiteral("data-channel");
        case GST_WEBRTC_STATS_STREAM:
            return QStringLiteral("stream");
        case GST_WEBRTC_STATS_TRANSPORT:
            return QStringLiteral("transport");
        case GST_WEBRTC_STATS_CANDIDATE_PAIR:
            return QStringLiteral("candidate-pair");
        case GST_WEBRTC_STATS_LOCAL_CANDIDATE:
            return QStringLiteral("local-candidate");
        case GST_WEBRTC_STATS_REMOTE_CANDIDATE:
            return QStringLiteral("remote-candidate");
        case GST_WEBRTC_STATS_CERTIFICATE:
            return QStringLiteral("certificate");
    }
    return QStringLiteral("unknown");
}

}  // namespace

QList<StatsReport> statsFromStructure(const GstStructure *stats) {
    QList<StatsReport> reports;
    const int n = gst_structure_n_fields(stats);
    // Each top-level field is one report; fields that do not hold a structure are skipped.
    for (int i = 0; i < n; ++i) {
        const gchar *fieldName = gst_structure_nth_field_name(stats, static_cast<guint>(i));
        const GValue *value = gst_structure_get_value(stats, fieldName);
        if (!GST_VALUE_HOLDS_STRUCTURE(value)) {
            continue;
        }
        const GstStructure *entry = gst_value_get_structure(value);
        GstWebRTCStatsType type = GST_WEBRTC_STATS_CODEC;
        // The type is an enum whose GType lives in the lazily opened WebRTC library, so it is read
        // through the table. An entry without it is skipped, and the initial value is only a
        // placeholder that a successful read overwrites.
        if (!gst_structure_get(entry, "type", WebRtcLibraries::instance().statsTypeType(), &type, nullptr)) {
            continue;
        }
        StatsReport report;
        report.type = typeName(type);
        const gchar *id = gst_structure_get_string(entry, "id");
        // The id prefers the entry's own "id" string and falls back to the top-level field name.
        report.id = id ? QString::fromUtf8(id) : QString::fromUtf8(fieldName);
        const int m = gst_structure_n_fields(entry);
        for (int j = 0; j < m; ++j) {
            const gchar *name = gst_structure_nth_field_name(entry, static_cast<guint>(j));
            const QVariant v = valueOf(gst_structure_get_value(entry, name));
            if (v.isValid()) {
                report.values.insert(camel(name), v);
            }
        }
        reports.append(report);
    }
    // The kind of an RTP stream comes from its codec when the stream does not say it.
    QHash<QString, QString> codecKinds;
    // Each codec report maps its id to a kind. A mime type "audio/opus" gives audio. With no
    // usable mime type, a clock rate of 90000 gives video and any other positive rate, such as
    // 48000, gives audio. With neither, the kind is empty.
    for (const StatsReport &r : reports) {
        if (r.type != QLatin1String("codec")) {
            continue;
        }
        const QString mime = r.values.value(QStringLiteral("mimeType")).toString().toLower();
        const int clock = r.values.value(QStringLiteral("clockRate")).toInt();
        QString kind;
        if (mime.startsWith(QLatin1String("audio/"))) {
            kind = QStringLiteral("audio");
        } else if (mime.startsWith(QLatin1String("video/"))) {
            kind = QStringLiteral("video");
        } else if (clock == 90000) {
            kind = QStringLiteral("video");
        } else if (clock > 0) {
            kind = QStringLiteral("audio");
        }
        // Empty kinds are stored too; the second pass ignores them, so such a stream stays without
        // "kind".
        codecKinds.insert(r.id, kind);
    }
    // Only RTP reports that lack "kind" are touched, so a kind webrtcbin reports itself is kept. A
    // missing or unknown codecId looks up an empty string and adds nothing.
    for (StatsReport &r : reports) {
        if ((r.type == QLatin1String("inbound-rtp") || r.type == QLatin1String("outbound-rtp")) &&
            !r.values.contains(QStringLiteral("kind"))) {
            const QString codec = r.values.value(QStringLiteral("codecId")).toString();
            const QString kind = codecKinds.value(codec);
            if (!kind.isEmpty()) {
                r.values.insert(QStringLiteral("kind"), kind);
            }
        }
    }
    return reports;
}

}  // namespace relvane::gst
