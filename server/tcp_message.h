#pragma once
// The server's outgoing lines. Any thread queues a line with QueueMessage;
// the service's wake-up callback then writes the queue to the sockets,
// taking every queued message at once (OutQueue.TakeAll()) in queue order.
//
// A connection is named by its serial number, unique for the life of the
// process (never reused), so a message for a client that has gone meanwhile
// finds no connection and is dropped, instead of reaching a newer one.
#include <cstdint>
#include <functional>
#include <string>

#include "platform/thread_list.h"

namespace korvane {

using ConnectionSerial = uint64_t;
constexpr ConnectionSerial kEveryConnection = 0;

// One outgoing line, without line end.
struct TTcpMessage {
  std::string Text;
  ConnectionSerial Connection = kEveryConnection;  // 0: every connected client
};

extern ThreadList<TTcpMessage> OutQueue;

// Appends a message to OutQueue, then calls the wake-up callback (when one is
// set). Callable from any thread; returns at once.
void QueueMessage(std::string text, ConnectionSerial connection);

// The service sets the callback that writes the queue (on the calling
// thread, in queue order); an empty function clears it. The callback may
// run on any thread and must not block.
void SetQueueWakeup(std::function<void()> wake);

// While one lives on a thread, the lines that thread queues are queued at
// once (so they keep their place among every thread's lines) but written
// only when the outermost batch of the thread ends. A command runs in one,
// so its reply and its pushes go out together: a client that has its reply
// finds the command's pushes already sent to every client.
class QueueBatch {
 public:
  QueueBatch();
  ~QueueBatch();
  QueueBatch(const QueueBatch&) = delete;
  QueueBatch& operator=(const QueueBatch&) = delete;
};

}  // namespace korvane
