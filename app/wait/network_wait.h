// Keeps the window alive while the layer blocks: the blocking call runs on
// one persistent worker thread while the user-interface thread sleeps in its
// event loop, waking for the window's events and for the call's end.
//
// What may run during a wait. The window's events run as they run at the
// pages' "process pending events" points: repainting, moving, minimising,
// switching pages, the Clear/Stop buttons (caption and stop flag at once;
// the run looks at its flag where it always did, after the call), every
// Exit button and the close box (the program ends, the call is left
// behind), Clear on the other pages, the Info page and the About window.
// Every Go is refused by the window's run guard, so no second run, no host
// resolution and no second wait can start. The host resolution's own wait
// on the message queue, and Timer1, which only it arms, never overlap one
// of these waits: a run resolves between its blocking calls, never during
// one. Below that, the layer takes no other call from the window while one
// waits, except WSACleanup (the program is ending) and the get and set of
// the error code, which are per thread; any other is refused with
// WSAEINPROGRESS, as a Windows Sockets 1.1 layer refuses calls during a
// blocking call. A wait within a wait is thus impossible, and run() itself
// refuses one, in release builds too.
//
// Menus and dialogs. An output box's context menu, and the Save As dialog
// opened from it, run an event loop of their own inside the wait's. The
// call may end while one is open; the run then goes on once it closes, with
// nothing of its answer lost: the wait only notices the end when its own
// loop runs again. Their actions read the box's text and write a file, and
// touch nothing of the call's.
//
// What the call may touch. Its arguments (the socket sets, time limit,
// addresses, reply area and host name) belong to the worker until the call
// returns; no handler that may run during the wait touches them. The call
// is never cut short: a Stop takes effect after it, so a time-out is
// reported only when it happened.
#pragma once

#include <QObject>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

class NetworkWait {
 public:
  NetworkWait();
  ~NetworkWait();
  NetworkWait(const NetworkWait&) = delete;
  NetworkWait& operator=(const NetworkWait&) = delete;

  // Starts the worker now rather than with the first run, and has it known
  // to the toolkit, so that a run that meets the limit on descriptors or
  // threads finds it there and reports the layer's error on its page.
  void prepare();

  // True from the start of a call on the worker until run() returns.
  bool underway() const { return underway_; }

  // Runs `call` on the worker and processes the window's events until it
  // has returned; true then. Only on the user-interface thread. While
  // underway() it runs nothing and returns false: a second call would wait
  // for the worker that the first one holds, in release builds too.
  [[nodiscard]] bool run(const std::function<void()>& call);

 private:
  void work();
  void startWorker();

  bool underway_ = false;  // user-interface thread only
  QObject waker_;          // lives on the user-interface thread
  std::mutex mutex_;
  std::condition_variable wake_;
  const std::function<void()>* job_ = nullptr;
  bool done_ = false;
  bool quit_ = false;
  std::thread worker_;  // started by prepare() or the first run()
};
