#include "engine/engine.h"

#include <QWidget>

#include "engine/channel_hub.h"

namespace engine {

Engine::Engine(QObject *parent)
    : QObject(parent),
      m_hub(std::make_shared<detail::ChannelHub>()),
      m_messenger(std::make_unique<BinaryMessenger>(m_hub, &m_guiContext)),
      m_registry(new PluginRegistry(m_hub, this)) {}

Engine::~Engine() {
    shutdown();
}

void Engine::shutdown() {
    m_registry->shutdown();
    m_hub->close();
}

QWidget *Engine::view() const {
    return qobject_cast<QWidget *>(m_view.data());
}

void Engine::setView(QWidget *view) {
    if (m_view == view)
        return;
    m_view = view;
    Q_EMIT viewChanged(view);
}

}  // namespace engine
