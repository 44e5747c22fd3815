#pragma once

#include <QTimer>
#include <QWidget>

#include <chrono>

#include "blocs/chat/chat_state.h"

class ChatCubit;
class LoadingSpinner;
class QLabel;
class QLineEdit;
class QToolButton;

// The bar shown in place of the conversation header while the thread is searched: back,
// the query field, a progress mark, "n of m" and the arrows that step through the hits.
// Typing waits for a pause before it asks the engine (a cleared field asks at once), and
// typing alone never scrolls: Enter and the arrows do, through `navigateRequested`.
// Results that belong to an older query, while a newer one waits for its pause, are not
// offered. Escape anywhere in the bar leaves search as the back button does.
class ConversationSearchBar : public QWidget {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kDebounce{350};

    explicit ConversationSearchBar(ChatCubit *chat, QWidget *parent = nullptr);

    void setDebounce(std::chrono::milliseconds debounce) { debounce_.setInterval(debounce); }
    // Follows the engine's search state (loading, hits, current hit).
    void applyState(const ChatState &state);
    void applyTheme();
    // Clears the field and any waiting query; the screen calls it when search opens.
    void reset();

    QLineEdit *field() const { return field_; }
    QToolButton *backButton() const { return back_; }
    QToolButton *previousButton() const { return previous_; }
    QToolButton *nextButton() const { return next_; }
    QString counterText() const;
    bool isWaitingForPause() const { return debounce_.isActive(); }

Q_SIGNALS:
    // The current hit changed by the user's step: scroll to it.
    void navigateRequested();
    // The user left search mode.
    void closed();

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    void onEdited(const QString &text);
    void step(bool forward);
    void close();
    void refreshControls();

    ChatCubit *chat_ = nullptr;
    QTimer debounce_;
    ChatState shown_;
    QToolButton *back_ = nullptr;
    QLineEdit *field_ = nullptr;
    LoadingSpinner *spinner_ = nullptr;
    QLabel *counter_ = nullptr;
    QToolButton *previous_ = nullptr;
    QToolButton *next_ = nullptr;
};
