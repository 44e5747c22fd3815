#pragma once

#include <gst/gst.h>
#include <gst/webrtc/webrtc.h>

#include "relvane/webrtc/peer_connection.h"

namespace relvane::gst {

class GstPeerConnection;

// The sending branch of one transceiver inside the peer connection's pipeline:
//   audio: source ! valve ! convert ! resample ! opusenc ! payloader ! caps ! webrtcbin
//   video: source ! queue ! valve ! convert ! videorate ! vp8enc ! payloader ! caps ! webrtcbin
// The voice runs on the source's own thread: a queue would add a thread that wakes for every
// 20 ms packet. The source must then never block in webrtcbin, which holds buffers back until
// the connection is up: the valve stays closed until the peer connection has connected, and
// from then on nothing downstream waits (the network sink neither syncs nor blocks).
// Video keeps its queue: there the encoder must not slow the capture down.
class GstSender final : public RtpSender {
    Q_OBJECT
public:
    GstSender(GstPeerConnection *pc, QString kind, guint ssrc, QObject *parent);
    ~GstSender() override;

    MediaStreamTrackPtr track() const override { return track_; }
    QCoro::Task<void> replaceTrack(MediaStreamTrackPtr track) override;
    RtpParameters parameters() const override { return parameters_; }
    QCoro::Task<void> setParameters(RtpParameters parameters) override;

    // Builds the branch and links it to a new sink pad of webrtcbin; returns that pad.
    GstPad *build(GstElement *pipeline, GstElement *webrtc, MediaStreamTrackPtr track);
    guint ssrc() const { return ssrc_; }
    const QString &kind() const { return kind_; }
    void teardown();
    // Opens or closes the valve after a change of the track, the encodings or the connection.
    void applyControls();

private:
    void attachSource(MediaStreamTrackPtr track);
    void detachSource();
    GstElement *sourcePeer() const { return entry_ ? entry_ : valve_; }
    void setDropping(bool dropping);

    GstPeerConnection *pc_;
    QString kind_;
    guint ssrc_;
    MediaStreamTrackPtr track_;
    int trackListener_ = 0;
    RtpParameters parameters_;
    GstElement *pipeline_ = nullptr;
    GstElement *source_ = nullptr;
    GstElement *entry_ = nullptr;  // the queue after a video source
    GstElement *valve_ = nullptr;
    bool dropping_ = true;  // what the valve was last told
    GstElement *encoder_ = nullptr;
    GstElement *rate_ = nullptr;  // videorate, video only
};

class GstTransceiver final : public RtpTransceiver {
    Q_OBJECT
public:
    GstTransceiver(GstWebRTCRTPTransceiver *transceiver, QString kind, GstSender *sender, QObject *parent);
    ~GstTransceiver() override;

    QString kind() const override { return kind_; }
    std::optional<QString> mid() const override;
    TransceiverDirection direction() const override;
    void setDirection(TransceiverDirection direction) override;
    RtpSender *sender() const override { return sender_; }
    QCoro::Task<void> stop() override;
    GstWebRTCRTPTransceiver *native() const { return transceiver_; }

private:
    GstWebRTCRTPTransceiver *transceiver_;
    QString kind_;
    GstSender *sender_;
};

}  // namespace relvane::gst
