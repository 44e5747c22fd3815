/*
 * Shows a message's text in a widget whose height follows its width. The text is folded by
 * MessageFold to its start plus an ellipsis, then drawn through a FormattedBlock with plain
 * styling. layOut lays every piece out at a width, stacks the pieces top to bottom, and reports
 * the total height and the widest line; sizeHint, heightForWidth and paintEvent all go through it.
 * The size hint and the height for each width are cached, since the text never changes after
 * construction. An accessibility factory, installed on the first construction, gives screen
 * readers shownText as the widget's name.
 */
#include "ui/message_details/message_preview_text.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QPaintEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

#include "ui/conversation/formatting/formatted_block.h"
#include "ui/conversation/formatting/message_fold.h"

namespace {

// The text as it is: no markup.
class PlainStyling : public FormattedBlock::Styling {
public:
    // Passes the source through with nothing else set, so no markup is recognised.
    FormattedText style(const QString &source, const QString &) const override {
        return FormattedText{source, {}, {}, {}};
    }
};

// As wide as the widest line at most: a short text keeps its bubble small.
constexpr int kWidest = 4096;

// What a screen reader reads: the text shown, as it read the label this widget replaced
// (static text whose name is the text; for a folded text its start and "…").
class PreviewTextAccessible : public QAccessibleWidget {
public:
    explicit PreviewTextAccessible(MessagePreviewText *preview) : QAccessibleWidget(preview, QAccessible::StaticText) {}

    QString text(QAccessible::Text kind) const override {
        if (kind == QAccessible::Name) {
            return static_cast<const MessagePreviewText *>(widget())->shownText();
        }
        return QAccessibleWidget::text(kind);
    }
};

// Returns null for any other object or class name, which leaves those to other factories.
QAccessibleInterface *previewTextAccessible(const QString &className, QObject *object) {
    auto *preview = qobject_cast<MessagePreviewText *>(object);
    if (preview == nullptr || className != QLatin1String(MessagePreviewText::staticMetaObject.className())) {
        return nullptr;
    }
    return new PreviewTextAccessible(preview);
}

}  // namespace

MessagePreviewText::MessagePreviewText(const QString &text, int pixelSize, const QColor &colour, QWidget *parent)
    : QWidget(parent) {
    // A function-local static initialises once per process, so the factory is installed on the
    // first construction only.
    static const bool accessible = [] {
        QAccessible::installFactory(previewTextAccessible);
        return true;
    }();
    Q_UNUSED(accessible);
    // If shownLength is less than the whole text, the start is trimmed and U+2026 is appended; for
    // example, a 10,000-character text with a shown length of 500 shows those 500 characters,
    // trimmed, followed by "…".
    const qsizetype shown = MessageFold::shownLength(text);
    folded_ = shown < text.size();
    shown_ = folded_ ? QStringView(text).first(shown).trimmed().toString() + QChar(0x2026) : text;
    QFont font = this->font();
    font.setPixelSize(pixelSize);
    FormattedBlock::Style style = FormattedBlock::Style::of(font);
    style.codeColor = colour;
    block_ = std::make_unique<FormattedBlock>(false, QString(), shown_, std::make_shared<const PlainStyling>(),
                                              std::make_shared<const FormattedBlock::Style>(style));
    // Height for width is turned on so that layouts ask heightForWidth for the wrapped height at
    // their width.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    QSizePolicy policy = sizePolicy();
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

MessagePreviewText::~MessagePreviewText() = default;

qreal MessagePreviewText::layOut(qreal width, qreal *naturalWidth) const {
    FormattedBlock &block = *block_;
    // A width below 1 is raised to 1, so a zero-width request still has something to wrap at.
    width = std::max<qreal>(1, width);
    qreal y = 0;
    qreal widest = 0;
    // The first piece styles the block and cuts it into pieces: the count is read each time.
    for (int piece = 0; piece < block.pieceCount(); ++piece) {
        block.layOutPiece(piece, width, 0);
    }
    // Tops are set only after every piece is laid out, and each piece starts where the previous
    // one's advance ended; for example, advances of 20 and 35 give tops of 0 and 20 and a height
    // of 55.
    for (int piece = 0; piece < block.pieceCount(); ++piece) {
        block.setPieceTop(piece, y);
        y += block.pieceAdvance(piece, width, 0);
        widest = std::max(widest, block.pieceNaturalWidth(piece));
    }
    if (naturalWidth) {
        *naturalWidth = widest;
    }
    return y;
}

QSize MessagePreviewText::sizeHint() const {
    if (!sizeHint_) {
        qreal natural = 0;
        // Measured at kWidest so that lines break almost only where the text breaks; the widest
        // line, rounded up, becomes the hint's width.
        const qreal height = layOut(kWidest, &natural);
        sizeHint_ = QSize(int(std::ceil(natural)), int(std::ceil(height)));
    }
    return *sizeHint_;
}

QSize MessagePreviewText::minimumSizeHint() const {
    // The widget may shrink to 40 pixels wide, or to the text's own width if that is narrower,
    // with no minimum height because heightForWidth supplies it.
    return QSize(std::min(sizeHint().width(), 40), 0);
}

int MessagePreviewText::heightForWidth(int width) const {
    // Each width is laid out once and then answered from the cache.
    if (const auto found = heights_.constFind(width); found != heights_.cend()) {
        return *found;
    }
    const int height = int(std::ceil(layOut(width)));
    heights_.insert(width, height);
    return height;
}

void MessagePreviewText::paintEvent(QPaintEvent *event) {
    // Lays out again at the current width before painting, because a measure at another width may
    // have moved the piece tops that the block holds.
    layOut(width());
    QPainter painter(this);
    painter.setClipRect(event->rect());
    block_->paintText(painter, QPointF(0, 0), QRectF(event->rect()), width());
}
