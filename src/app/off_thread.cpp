/*
 * Runs the work on a new thread under a local event loop; the queued quit stays pending if the
 * work ends first.
 */
#include "app/off_thread.h"

#include <QEventLoop>
#include <QThread>
#include <memory>

namespace quarvel {

void RunOffThread(const std::function<void()>& work) {
  QEventLoop loop;
  std::unique_ptr<QThread> thread(QThread::create(work));
  QObject::connect(thread.get(), &QThread::finished, &loop, &QEventLoop::quit,
                   Qt::QueuedConnection);
  thread->start();
  loop.exec(QEventLoop::ExcludeUserInputEvents);
  thread->wait();
}

}  // namespace quarvel
