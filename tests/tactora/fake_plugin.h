#pragma once

#include <QStringList>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <vector>

#include "engine/engine.h"

// Stands in for the input plug-in on the engine's GUI thread: writes
// down every call and answers as told, at once or when released.
class FakePlugin {
public:
    struct Call {
        QString method;
        QVariant arguments;
        QVariantMap map() const { return arguments.toMap(); }
    };
    using Responder = std::function<void(const Call &, engine::MethodResult &)>;

    explicit FakePlugin(engine::Engine &engine) : channel_(engine.messenger(), QStringLiteral("com.tarnwick.tactora")) {
        channel_.setMethodCallHandler([this](const engine::MethodCall &call, std::unique_ptr<engine::MethodResult> r) {
            calls.append({call.method, call.arguments});
            if (holdAnswers) {
                held.emplace_back(Call{call.method, call.arguments}, std::move(r));
                return;
            }
            answer({call.method, call.arguments}, *r);
        });
    }
    ~FakePlugin() { channel_.setMethodCallHandler({}); }

    // Answers every held call, in order.
    void release() {
        auto pending = std::move(held);
        held.clear();
        for (auto &[call, result] : pending) {
            answer(call, *result);
        }
    }

    QStringList methods() const {
        QStringList names;
        for (const Call &call : calls) names.append(call.method);
        return names;
    }

    // By default: getScreenSize gives `screen`, everything else true.
    QVariant screen =
        QVariantMap{{"width", 1920}, {"height", 1080}, {"density", 1.0}, {"scaledDensity", 1.0}, {"densityDpi", 72}};
    Responder responder;
    bool holdAnswers = false;
    QList<Call> calls;
    std::vector<std::pair<Call, std::unique_ptr<engine::MethodResult>>> held;

private:
    void answer(const Call &call, engine::MethodResult &result) {
        if (responder) {
            responder(call, result);
        } else if (call.method == QLatin1String("getScreenSize")) {
            result.success(screen);
        } else {
            result.success(true);
        }
    }

    engine::MethodChannel channel_;
};
