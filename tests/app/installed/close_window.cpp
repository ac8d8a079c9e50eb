// SPDX-License-Identifier: GPL-3.0-or-later
// Closes the main window of a running program the way a window manager's
// close button does (WM_DELETE_WINDOW), for tests that run an installed
// program on a bare X server.
//   close_window PID TITLE-PREFIX
// Exit status 0 when the request was sent, 1 when no viewable top-level
// window of that process has such a title yet, 2 on bad use.

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

long WindowPid(Display* display, Window window) {
  const Atom pidAtom = XInternAtom(display, "_NET_WM_PID", False);
  Atom type = None;
  int format = 0;
  unsigned long count = 0;
  unsigned long after = 0;
  unsigned char* data = nullptr;
  long pid = -1;
  if (XGetWindowProperty(display, window, pidAtom, 0, 1, False, XA_CARDINAL, &type, &format,
                         &count, &after, &data) == Success &&
      data && format == 32 && count == 1) {
    pid = *reinterpret_cast<long*>(data);
  }
  if (data) XFree(data);
  return pid;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  const long pid = std::strtol(argv[1], nullptr, 10);
  const std::string prefix = argv[2];
  Display* display = XOpenDisplay(nullptr);
  if (!display) return 2;

  Window root = DefaultRootWindow(display);
  Window parent = 0;
  Window* children = nullptr;
  unsigned count = 0;
  if (!XQueryTree(display, root, &root, &parent, &children, &count)) return 2;
  const Atom protocols = XInternAtom(display, "WM_PROTOCOLS", False);
  const Atom deleteWindow = XInternAtom(display, "WM_DELETE_WINDOW", False);
  bool sent = false;
  for (unsigned i = 0; i < count && !sent; ++i) {
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display, children[i], &attributes) ||
        attributes.map_state != IsViewable || WindowPid(display, children[i]) != pid) {
      continue;
    }
    char* name = nullptr;
    if (XFetchName(display, children[i], &name) && name &&
        std::strncmp(name, prefix.c_str(), prefix.size()) == 0) {
      XEvent event;
      std::memset(&event, 0, sizeof event);
      event.xclient.type = ClientMessage;
      event.xclient.window = children[i];
      event.xclient.message_type = protocols;
      event.xclient.format = 32;
      event.xclient.data.l[0] = static_cast<long>(deleteWindow);
      event.xclient.data.l[1] = CurrentTime;
      sent = XSendEvent(display, children[i], False, NoEventMask, &event) != 0;
    }
    if (name) XFree(name);
  }
  if (children) XFree(children);
  XFlush(display);
  XCloseDisplay(display);
  return sent ? 0 : 1;
}
