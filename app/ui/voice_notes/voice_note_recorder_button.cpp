/*
 * Builds the composer's voice-recording control: a microphone button while idle, and while
 * recording a pill showing the elapsed time and a hint, next to cancel and send buttons. Button
 * clicks go straight to the shared VoiceNoteRecording. Its changed signal drives sync, which sets
 * visibility and enabled state from the recording's state and phase. restyle redoes icons,
 * tooltips and the send button's style on theme or language change, and notices from the recording
 * become snack bars through the nearest SnackBarHost.
 */
#include "ui/voice_notes/voice_note_recorder_button.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QPainter>
#include <QToolButton>

#include <cmath>

#include "localization/localizations.h"
#include "platform/voice_notes/voice_note_recording.h"
#include "themes/app_colors.h"
#include "themes/material_icons.h"
#include "themes/theme_manager.h"
#include "ui/common/app_snack_bar.h"
#include "ui/common/layout_paint.h"
#include "ui/common/snack_bar_host.h"

namespace {

// Each button is a 48 px auto-raised square with a 22 px icon.
QToolButton *roundButton(QWidget *parent, const QString &objectName) {
    auto *button = new QToolButton(parent);
    button->setObjectName(objectName);
    button->setAutoRaise(true);
    button->setFixedSize(48, 48);
    button->setIconSize({22, 22});
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

// The same fonts serve sizeHint and paintEvent, so the measured widths match what is drawn.
QFont timeFont(const QWidget *widget) {
    QFont font = widget->font();
    font.setPixelSize(14);
    font.setWeight(QFont::DemiBold);
    return font;
}

QFont hintFont(const QWidget *widget) {
    QFont font = widget->font();
    font.setPixelSize(14);
    return font;
}

}  // namespace

VoiceNoteRecordingIndicator::VoiceNoteRecordingIndicator(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("recording-indicator"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(40);
    // The hint text is fetched at paint time, so a language change only needs a repaint.
    retranslate(this, [this] { update(); });
}

int VoiceNoteRecordingIndicator::maxWidthFor(int windowWidth) {
    // With no window width yet the limit is 240. Otherwise it leaves 168 px for the rest of the
    // row, but never drops below 140 or the window width, whichever is smaller. 800 gives 632, 250
    // gives 140, and 100 gives 100.
    if (windowWidth <= 0) {
        return 240;
    }
    return std::clamp(windowWidth - 168, std::min(140, windowWidth), windowWidth);
}

void VoiceNoteRecordingIndicator::setElapsedText(const QString &text) {
    // The indicator repaints only when the text changes, since sync sets it on every change of the
    // recording.
    if (text != elapsed_) {
        elapsed_ = text;
        update();
    }
}

QSize VoiceNoteRecordingIndicator::sizeHint() const {
    const int text = QFontMetrics(timeFont(this)).horizontalAdvance(QStringLiteral("00:00")) +
                     QFontMetrics(hintFont(this)).horizontalAdvance(::tr(QStringLiteral("recordingTapToSend")));
    // 12 padding, 18 for the microphone, 8 gap, the time and hint widths, a 12 gap and 12 padding:
    // the same steps paintEvent lays out.
    return {12 + 18 + 8 + text + 12 + 12, 40};
}

void VoiceNoteRecordingIndicator::paintEvent(QPaintEvent *) {
    const AppTheme &theme = currentTheme(this);
    const QColor error = theme.colorScheme.error;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    // The background is the error colour at 12 %, as a pill with radius 18 in the 40 px height.
    painter.setBrush(LayoutPaint::withOpacity(error, 0.12));
    painter.drawRoundedRect(QRectF(rect()), 18, 18);

    const QRect content = rect().adjusted(12, 8, -12, -8);
    const QRectF mic(content.left(), content.center().y() - 9 + 0.5, 18, 18);
    MaterialIcons::paint(painter, mic, QStringLiteral("mic"), error);
    // Rounding up starts the time text on a whole pixel after the 18 px icon.
    int x = int(std::ceil(mic.right())) + 8;
    painter.setFont(timeFont(this));
    painter.setPen(error);
    // The hint follows the time's actual width plus a 12 px gap.
    const int timeWidth = QFontMetrics(painter.font()).horizontalAdvance(elapsed_);
    painter.drawText(QRect(x, content.top(), timeWidth, content.height()), Qt::AlignVCenter | Qt::AlignLeft, elapsed_);
    x += timeWidth + 12;
    painter.setFont(hintFont(this));
    painter.setPen(theme.colorScheme.onSurface);
    // The hint's width is floored at 0 when the time leaves no room.
    const QRect hint(x, content.top(), std::max(0, content.right() - x), content.height());
    // Translated texts are shown as plain text, cut with an ellipsis when too long.
    painter.drawText(hint, Qt::AlignVCenter | Qt::AlignLeft,
                     QFontMetrics(painter.font())
                         .elidedText(::tr(QStringLiteral("recordingTapToSend")), Qt::ElideRight, hint.width()));
}

VoiceNoteRecorderButton::VoiceNoteRecorderButton(VoiceNoteRecording &recording, QWidget *parent)
    : QWidget(parent), recording_(recording) {
    setObjectName(QStringLiteral("voiceNoteRecorder"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    indicator_ = new VoiceNoteRecordingIndicator(this);
    cancel_ = roundButton(this, QStringLiteral("cancelRecordingButton"));
    microphone_ = roundButton(this, QStringLiteral("recordVoiceNoteButton"));
    send_ = roundButton(this, QStringLiteral("sendVoiceNoteButton"));
    // The row holds the indicator with stretch 1, then the microphone, cancel and send; sync hides
    // whichever do not apply.
    row->addWidget(indicator_, 1);
    row->addWidget(microphone_);
    row->addWidget(cancel_);
    row->addWidget(send_);

    // The recording keeps its own in-flight phase, so repeated clicks are harmless.
    connect(microphone_, &QToolButton::clicked, this, [this] { recording_.startRecording(); });
    connect(cancel_, &QToolButton::clicked, this, [this] { recording_.cancelRecording(); });
    connect(send_, &QToolButton::clicked, this, [this] { recording_.sendRecording(); });
    connect(&recording_, &VoiceNoteRecording::changed, this, &VoiceNoteRecorderButton::sync);
    connect(&recording_, &VoiceNoteRecording::notice, this, &VoiceNoteRecorderButton::showNotice);
    connect(&recording_, &VoiceNoteRecording::focusFieldRequested, this, &VoiceNoteRecorderButton::focusFieldRequested);
    // Theme changes and language changes both restyle. The final sync sets the first visible
    // state.
    connect(&ThemeManager::instance(), &ThemeManager::themeChanged, this, &VoiceNoteRecorderButton::restyle);
    retranslate(this, [this] { restyle(); });
    sync();
}

void VoiceNoteRecorderButton::sync() {
    const bool recording = recording_.isRecording();
    // While starting or stopping, all three buttons are disabled, but visibility still follows
    // isRecording.
    const bool busy = recording_.phase() == VoiceNoteRecording::Phase::starting ||
                      recording_.phase() == VoiceNoteRecording::Phase::stopping;
    indicator_->setVisible(recording);
    cancel_->setVisible(recording);
    send_->setVisible(recording);
    microphone_->setVisible(!recording);
    microphone_->setEnabled(!busy);
    cancel_->setEnabled(!busy);
    send_->setEnabled(!busy);
    indicator_->setElapsedText(VoiceNoteRecording::formatDuration(recording_.elapsed()));
    // The limit comes from the window's width, not this widget's.
    indicator_->setMaximumWidth(VoiceNoteRecordingIndicator::maxWidthFor(window()->width()));
    // recordingChanged is emitted only when the value differs from the last one shown.
    if (recording != shownRecording_) {
        shownRecording_ = recording;
        Q_EMIT recordingChanged(recording);
    }
}

void VoiceNoteRecorderButton::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    // The indicator's limit is reapplied whenever this widget is resized.
    indicator_->setMaximumWidth(VoiceNoteRecordingIndicator::maxWidthFor(window()->width()));
}

void VoiceNoteRecorderButton::restyle() {
    const AppColorsExtension &colours = appColors(this);
    const QColor error = currentTheme(this).colorScheme.error;
    microphone_->setIcon(
        MaterialIcons::icon(QStringLiteral("mic"), LayoutPaint::withOpacity(colours.textPrimary, 0.7), 22));
    microphone_->setToolTip(plainToolTip(::tr(QStringLiteral("recordVoiceNote"))));
    microphone_->setAccessibleName(::tr(QStringLiteral("recordVoiceNote")));
    cancel_->setIcon(MaterialIcons::icon(QStringLiteral("close"), error, 22));
    cancel_->setToolTip(plainToolTip(::tr(QStringLiteral("cancelRecording"))));
    cancel_->setAccessibleName(::tr(QStringLiteral("cancelRecording")));
    send_->setIcon(MaterialIcons::icon(QStringLiteral("send"), colours.onAccent, 24));
    send_->setToolTip(plainToolTip(::tr(QStringLiteral("sendVoiceNote"))));
    send_->setAccessibleName(::tr(QStringLiteral("sendVoiceNote")));
    // The send button becomes a filled accent circle, radius 24 on a 48 px button, dropping to 40
    // % accent while disabled.
    send_->setStyleSheet(
        QStringLiteral("QToolButton { background: %1; border: none; border-radius: 24px; }"
                       "QToolButton:disabled { background: %2; }")
            .arg(LayoutPaint::css(colours.accent), LayoutPaint::css(LayoutPaint::withOpacity(colours.accent, 0.4))));
    indicator_->update();
}

void VoiceNoteRecorderButton::showNotice(const QString &key, const QVariantMap &params) {
    // The key and params are translated against this widget. Without a SnackBarHost above it, the
    // notice is not shown.
    if (SnackBarHost *host = SnackBarHost::of(this)) {
        host->showSnackBar(appSnackBar(t(this, key, params)));
    }
}
