#pragma once

#include <QWidget>

class QToolButton;
class VoiceNoteRecording;

// The pill shown while a voice note records: a tint of the error colour with a
// microphone, the running time and "tap send when you are done". Its width follows the
// window: at most the window width minus 168, between 140 and the window width.
class VoiceNoteRecordingIndicator : public QWidget {
    Q_OBJECT
public:
    explicit VoiceNoteRecordingIndicator(QWidget *parent = nullptr);

    void setElapsedText(const QString &text);
    QString elapsedText() const { return elapsed_; }
    QSize sizeHint() const override;
    // The widest the pill may be in a window this wide.
    static int maxWidthFor(int windowWidth);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString elapsed_;
};

// The composer's voice-note control, for the microphone's place: the microphone button
// while idle; the recording pill, a cancel button and a send button while recording.
// Refusals and failures appear as snack bars in the nearest host.
class VoiceNoteRecorderButton : public QWidget {
    Q_OBJECT
public:
    explicit VoiceNoteRecorderButton(VoiceNoteRecording &recording, QWidget *parent = nullptr);

    QToolButton *microphoneButton() const { return microphone_; }
    QToolButton *cancelButton() const { return cancel_; }
    QToolButton *sendButton() const { return send_; }
    VoiceNoteRecordingIndicator *indicator() const { return indicator_; }

Q_SIGNALS:
    // The composer hides its text pill while a recording runs.
    void recordingChanged(bool recording);
    // The text field should take the keyboard focus again (after a send).
    void focusFieldRequested();

protected:
    // The pill's widest follows the window.
    void resizeEvent(QResizeEvent *event) override;

private:
    void sync();
    void restyle();
    void showNotice(const QString &key, const QVariantMap &params);

    VoiceNoteRecording &recording_;
    QToolButton *microphone_ = nullptr;
    QToolButton *cancel_ = nullptr;
    QToolButton *send_ = nullptr;
    VoiceNoteRecordingIndicator *indicator_ = nullptr;
    bool shownRecording_ = false;
};
