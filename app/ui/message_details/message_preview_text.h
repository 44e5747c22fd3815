#pragma once

#include <QColor>
#include <QHash>
#include <QSize>
#include <QString>
#include <QWidget>

#include <memory>
#include <optional>

class FormattedBlock;

// A message's text as plain text that wraps, folded to its start as a bubble folds it (with
// "…" where it was cut) and laid out in pieces with emoji drawn from pictures: the text of a
// message may run to hundreds of thousands of characters, and a label would lay all of it
// out, emoji in the colour font, on every measure.
class MessagePreviewText : public QWidget {
    Q_OBJECT
public:
    MessagePreviewText(const QString &text, int pixelSize, const QColor &colour, QWidget *parent = nullptr);
    ~MessagePreviewText() override;

    // What is shown: the text, or its start and "…".
    const QString &shownText() const { return shown_; }
    bool isFolded() const { return folded_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    // Lays the text out for `width`; its height, and the widest line in `naturalWidth`.
    qreal layOut(qreal width, qreal *naturalWidth = nullptr) const;

    QString shown_;
    bool folded_ = false;
    std::unique_ptr<FormattedBlock> block_;
    // Layouts ask for the same measures again and again: each is laid out once.
    mutable std::optional<QSize> sizeHint_;
    mutable QHash<int, int> heights_;
};
