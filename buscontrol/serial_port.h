#pragma once
// CSerialPort: one COM port carrying the RS485 line of the VEK bus, at the
// bus's fixed settings (19200 baud, 8N1, DTR and RTS on, no flow control).
//
// A reader thread per open port waits in poll() on the port and a wake-up
// pipe and moves every received byte into a bounded receive buffer; the
// frame layer takes bytes from there with a time-out and drains it before
// each frame it sends. Frames are written whole on the caller's thread.
//
// Ownership of clean-up: the reader never closes anything. When it fails
// (the adapter was unplugged, the device node went away) it only marks the
// port failed and ends; IsOpen() is false from then on, and the next
// OpenComm, CloseComm or the destructor does the full clean-up on the
// caller's thread. A close always joins the reader; the reader only waits on
// things a close interrupts (the wake-up pipe, the receive buffer).
//
// The open is exclusive (TIOCEXCL plus a flock on the device), so a second
// program, or a second port object, cannot talk on the same line.
//
// Not thread-safe for callers: one caller at a time (the bus control's
// callers serialise per COM port).
#include <termios.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>

#include "buscontrol/receive_fifo.h"

namespace korvane {

class CSerialPort {
 public:
  CSerialPort();
  virtual ~CSerialPort();
  CSerialPort(const CSerialPort&) = delete;
  CSerialPort& operator=(const CSerialPort&) = delete;

  // Opens COM port 1..8 (path from ComPortDevicePath). Closes an open port
  // first, whatever the new number. False with GetOpenError() set on
  // failure: 1 bad number, 2 cannot open (missing, in use), 3 cannot read the
  // port's settings (not a serial device), 4 no receive buffer or reader.
  bool OpenComm(int16_t port);
  // Closes the port; false when no port was open (also after a failure of
  // the reader, which is cleaned up all the same).
  bool CloseComm();
  bool Disconnect() { return CloseComm(); }

  bool IsOpen() const { return open_ && !failed_.load(std::memory_order_acquire); }
  int GetOpenError() const { return open_error_; }
  int PortNumber() const { return port_number_; }

  // Writes the whole buffer. On failure the port is closed and false is
  // returned (the frame then counts as unanswered).
  bool WriterGeneric(const uint8_t* data, size_t count);

  // One received byte within `timeout_ms`: true at once when a byte is
  // there; false once the time-out has passed (at least that long), or at
  // once when the port has failed and nothing is left.
  bool ReadPipeByte(uint8_t& byte, int timeout_ms);

  // Discards every byte received so far (also what the driver still holds),
  // without waiting for more.
  void DrainPipe();

  // Test hook on the reader thread: kReadable when poll() has reported the
  // port readable (before the read), kNothingRead when that read found no
  // byte and the reader goes back to waiting. Set it while no port is open.
  enum class ReaderEvent { kReadable, kNothingRead };
  void SetReaderHookForTest(std::function<void(ReaderEvent)> hook) { reader_hook_ = std::move(hook); }

 private:
  bool OpenDevice(const std::string& path);
  void ConfigureLine();
  void ReleaseAll();
  void ReaderAndStatusProc();
  void MarkFailed();

  int open_error_ = 0;
  int port_number_ = 1;
  bool open_ = false;
  std::atomic<bool> failed_{false};

  int fd_ = -1;
  int wake_read_ = -1;
  int wake_write_ = -1;
  bool saved_valid_ = false;
  termios saved_{};
  ReceiveFifo fifo_;
  std::function<void(ReaderEvent)> reader_hook_;
  std::thread reader_;
};

}  // namespace korvane
