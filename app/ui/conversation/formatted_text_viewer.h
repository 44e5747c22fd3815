#pragma once

#include <QAbstractScrollArea>
#include <QDialog>
#include <QString>

#include <memory>

class FormattedMessageLayout;

// The whole text of a folded message, formatted as in its bubble (code blocks with their
// header and highlighting, markup, links), in a view that scrolls. Only what is in sight
// is painted, so an answer of some hundred thousand characters scrolls smoothly.
class FormattedTextView : public QAbstractScrollArea {
    Q_OBJECT
public:
    FormattedTextView(const QString &text, bool isDark, QWidget *parent = nullptr);
    ~FormattedTextView() override;

    const FormattedMessageLayout &content() const { return *content_; }
    // Where the text's origin is in the viewport.
    QPointF origin() const;

    static constexpr int kMargin = 16;

Q_SIGNALS:
    void linkActivated(const QString &url);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;

private:
    void relayout();

    std::unique_ptr<FormattedMessageLayout> content_;
    bool isDark_ = false;
};

// "Show more" of a message up to MessageFold::kMaxFormattedCharacters long.
class FormattedTextViewer : public QDialog {
    Q_OBJECT
public:
    FormattedTextViewer(const QString &text, bool isDark, QWidget *parent = nullptr);

    // Opens a viewer over `parent` that deletes itself when closed.
    static FormattedTextViewer *open(const QString &text, bool isDark, QWidget *parent);

    FormattedTextView *view() const { return view_; }

private:
    FormattedTextView *view_ = nullptr;
};
