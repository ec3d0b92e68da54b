/*
 * Requests an idle inhibit over the session bus and keeps the cookie from the reply, which the
 * later release must hand back. held_ says the caller asked, viaDesktop_ that the service granted
 * it, so the two calls pair up even where no service answers.
 */
#include "core/KeepAwake.h"

#include <QDBusConnection>
#include <QDBusMessage>

namespace lumetrace {
namespace {

constexpr int kCallTimeoutMs = 500;

QDBusMessage ScreenSaverCall(const char *method) {
    return QDBusMessage::createMethodCall("org.freedesktop.ScreenSaver", "/org/freedesktop/ScreenSaver",
                                          "org.freedesktop.ScreenSaver", method);
}

} // namespace

void KeepAwake::Acquire() {
    if (held_)
        return;
    held_ = true;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return;
    QDBusMessage call = ScreenSaverCall("Inhibit");
    call << QStringLiteral("Lumetrace") << QStringLiteral("Sampling");
    const QDBusMessage reply = bus.call(call, QDBus::Block, kCallTimeoutMs);
    // An error reply, which a timeout also yields, leaves viaDesktop_ false, so Release sends
    // nothing.
    if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty()) {
        cookie_ = reply.arguments().first().toUInt();
        viaDesktop_ = true;
    }
}

void KeepAwake::Release() {
    if (!held_)
        return;
    held_ = false;
    if (!viaDesktop_)
        return;
    viaDesktop_ = false;
    QDBusMessage call = ScreenSaverCall("UnInhibit");
    call << cookie_;
    // NoBlock keeps the destructor from waiting on the bus.
    QDBusConnection::sessionBus().call(call, QDBus::NoBlock);
}

} // namespace lumetrace
