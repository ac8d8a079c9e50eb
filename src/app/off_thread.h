#pragma once
// Work the window waits for without doing it on its own thread: the work runs
// on a thread of its own while the window's event loop goes on (it paints,
// timers fire, signals from the work arrive).

#include <functional>

namespace quarvel {

// Runs `work` on a thread of its own and returns when it is done. The user's
// input is held back meanwhile and reaches the window afterwards, as it would
// have reached a window busy with the work itself.
void RunOffThread(const std::function<void()>& work);

}  // namespace quarvel
