#pragma once

#include <QCoro/QCoroTask>
#include <QObject>

class Tactora;
class TactoraConnectionStream;

// The input plug-in's permission to produce synthetic input, as the consent flow needs it.
class InputPermission : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    virtual QCoro::Task<bool> isGranted() = 0;
    // Opens the desktop's settings where the permission is given, when there are any.
    virtual QCoro::Task<void> request() = 0;
    // False when this session can never give it (Wayland, no X display): waiting is pointless.
    virtual bool canBeGranted() const = 0;
    // Starts or stops listening to the plug-in's connection notices (connectionNotice).
    virtual void listen(bool on) = 0;

Q_SIGNALS:
    // The plug-in says it is connected. It says so on every listen, so it proves nothing
    // about the permission by itself.
    void connectionNotice();
};

// Over the input plug-in's application API.
class TactoraInputPermission : public InputPermission {
    Q_OBJECT
public:
    explicit TactoraInputPermission(Tactora &tactora, QObject *parent = nullptr);

    QCoro::Task<bool> isGranted() override;
    QCoro::Task<void> request() override;
    bool canBeGranted() const override;
    void listen(bool on) override;

    // Whether the session is one where X events reach the desktop (an X display and no Wayland).
    static bool x11Session();

private:
    Tactora &tactora_;
    TactoraConnectionStream *stream_ = nullptr;
};
