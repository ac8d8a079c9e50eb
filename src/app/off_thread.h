// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Work the window waits for without doing it on its own thread: the work runs
// on a thread of its own while the window's event loop goes on (it paints,
// timers fire, signals from the work arrive).

#include <functional>

namespace quarvel {

// Runs `work` on a thread of its own and returns when it is done. The user's
// input is held back meanwhile and dropped afterwards: a click made on a
// window that looked busy was not meant for what the window shows once the
// work is done (a click on 清空 must not empty the list the merge just
// sorted). Work that runs past a moment shows a dialog saying the source
// files are being read.
void RunOffThread(const std::function<void()>& work);

// Drops the mouse, key and wheel input that waited while the window was
// busy, so that none of it is carried out later.
void DiscardHeldInput();

}  // namespace quarvel
