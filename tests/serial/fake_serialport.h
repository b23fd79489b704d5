#pragma once

// A stand-in for libserialport, linked into the card-reader tests in place of the library: it
// defines the sp_* functions the program calls, records every call with its values and thread,
// and plays devices that the tests plug in, feed, break and pull out. libserialport itself cannot
// open pseudo-terminals on Linux, so this is how the background reader is driven.

#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace FakeSerial {

struct Device
{
    std::string name;
    std::string description; // empty: the library has none (NULL)
    std::string product;
    std::string manufacturer;
    std::string serial;
    int vendorId = -1; // -1: not a USB device
    int productId = -1;
};

struct Call
{
    std::string function;
    std::string port; // the port's name where the call concerns one
    std::vector<long long> values;
    std::thread::id thread;
};

// Forgets every device, call, queued input and failure.
void reset();

void plugIn(const Device &device);
// The device disappears from the listing; waits on its open ports end at once and reading them
// fails like a vanished USB device (EIO).
void pullOut(const std::string &name);

// Data the device sends: each chunk is read by one sp_nonblocking_read.
void send(const std::string &name, const std::string &bytes);
// The device then sends nothing for `duration`: the next wait on it ends as if that time had
// passed, moving now() on by it, and the port is found empty before what is sent after.
void quiet(const std::string &name, std::chrono::milliseconds duration = std::chrono::seconds(1));
// The time the program's reader goes by (SerialPortHelper::setClock(&FakeSerial::now)). It stands
// still but for quiet(), so a reader that is kept waiting on a busy machine sees no pause in
// what the device sends.
std::chrono::steady_clock::time_point now();
// The next sp_input_waiting on the device fails with this system error.
void failNextRead(const std::string &name, int code, const std::string &message);
// sp_open of the device fails with this system error until cleared (code 0).
void failOpen(const std::string &name, int code, const std::string &message);
// sp_set_config on the device fails with this system error until cleared (code 0).
void failConfig(const std::string &name, int code, const std::string &message);

// While held, sp_wait does not return (whatever the time-out) until released.
void holdWaits(bool hold);
// Blocks until a worker is inside sp_wait on a port of that name; false after the time-out.
bool waitUntilInsideWait(const std::string &name, std::chrono::milliseconds timeout = std::chrono::seconds(5));
// Blocks until the reader has taken everything sent to the device and every pause has passed;
// false after the time-out.
bool waitUntilTaken(const std::string &name, std::chrono::milliseconds timeout = std::chrono::seconds(5));
// Blocks until a call of `function` has been made `count` times; false after the time-out.
bool waitForCalls(const std::string &function, size_t count, std::chrono::milliseconds timeout = std::chrono::seconds(5));

std::vector<Call> calls();
std::vector<Call> calls(const std::string &function);
// The functions called, in order, leaving out the listing and description calls.
std::vector<std::string> portCallSequence();
// Ports that the library holds open now.
int openPorts();
// A port was closed or opened while a worker was inside a wait on a port of the same device.
std::vector<std::string> violations();

} // namespace FakeSerial
