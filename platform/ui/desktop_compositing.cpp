/*
 * Asks the X server whether anyone owns the compositing selection of the current screen, and
 * answers true where there is no X11 connection to ask.
 */
#include "platform/ui/desktop_compositing.h"

#include <QtGui/qguiapplication_platform.h>
#include <QByteArray>
#include <QGuiApplication>

#include <xcb/xcb.h>

namespace {

// The screen number of the X display name ("host:display.screen"); 0 without one.
int ScreenNumber() {
  // The dot is looked for after the last colon, so dots in a host name do not count: "a.b:0.1"
  // gives 1 and "a.b:0" gives 0.
  const QByteArray display = qgetenv("DISPLAY");
  const int colon = display.lastIndexOf(':');
  const int dot = display.indexOf('.', colon < 0 ? 0 : colon);
  if (dot < 0) return 0;
  bool ok = false;
  const int screen = display.mid(dot + 1).toInt(&ok);
  return ok && screen >= 0 ? screen : 0;
}

}  // namespace

bool DesktopComposites() {
  auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
  if (!connection) return true;
  const QByteArray name = "_NET_WM_CM_S" + QByteArray::number(ScreenNumber());
  // The atom is looked up without being created; if no client ever made it, nobody can own the
  // selection.
  xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(
      connection, xcb_intern_atom(connection, 1, uint16_t(name.size()), name.constData()), nullptr);
  if (!atom) return false;
  const xcb_atom_t selection = atom->atom;
  free(atom);
  if (selection == XCB_ATOM_NONE) return false;
  xcb_get_selection_owner_reply_t* owner =
      xcb_get_selection_owner_reply(connection, xcb_get_selection_owner(connection, selection), nullptr);
  const bool owned = owner && owner->owner != XCB_NONE;
  free(owner);
  return owned;
}
