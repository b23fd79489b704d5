/*
 * Plays serial devices from memory: one mutex-guarded State holds the devices, the call log and
 * the counts of readers inside a wait. The control functions change that state and wake whoever
 * waits on its condition variable, while the sp_* functions log themselves and answer from it. A
 * reader opens a port, adds it to an event set, and then loops through sp_wait, sp_input_waiting
 * and sp_nonblocking_read. Each device has one queue of data, errors and pauses, and these take
 * effect in the order they were queued. Waits time out by the real clock, whereas the clock given
 * to the program moves only when a queued pause passes.
 */
#include "fake_serialport.h"

#include <libserialport.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <optional>

// The library's header leaves this type opaque, so its content is free to choose here. Operations
// look the device up by name each time, so an old object also reaches a device plugged in again
// under the same name, although its info stays as it was.
struct sp_port
{
    std::string name;
    FakeSerial::Device info; // what the library knew when the object was made
    bool open = false;
    // A made-up number for comparing, not a descriptor the system knows; -1 while the port is
    // closed.
    int fd = -1;
};

// The value -1 marks a setting that was not made. As sp_set_config logs all nine, a test can see
// which ones the program left out.
struct sp_port_config
{
    long long baudrate = -1, bits = -1, parity = -1, stopbits = -1, xonxoff = -1, rts = -1, cts = -1, dsr = -1, dtr = -1;
};

namespace {

using Clock = std::chrono::steady_clock;

// One entry of a device's queue is either data, an error or a pause. Data is consumed by
// sp_nonblocking_read, the other two by sp_input_waiting.
struct Input
{
    std::string bytes;
    bool error = false;
    int code = 0;
    std::string message;
    // A pause of the device: passes in the next wait, then the port is found empty once.
    std::optional<std::chrono::milliseconds> quiet;
    bool quietPassed = false;
};

// Nanoseconds since an arbitrary start; moved only by pauses of a device.
std::atomic<long long> g_clockNs{0};

// Pulling a device out clears present but keeps the entry, with its unread input. A failure code
// of 0 means that the call succeeds.
struct DeviceState
{
    FakeSerial::Device device;
    bool present = true;
    std::deque<Input> input;
    int openFailure = 0;
    std::string openFailureMessage;
    int configFailure = 0;
    std::string configFailureMessage;
};

struct State
{
    std::mutex mutex;
    std::condition_variable changed;
    std::map<std::string, DeviceState> devices;
    std::vector<std::string> listing; // present devices in plug-in order
    std::vector<FakeSerial::Call> calls;
    // Waits are counted per port object for sp_close and per device name for sp_open, because a
    // program that reopens a device may do so through a new object with another address.
    std::map<const sp_port *, int> waitingPorts;
    std::map<std::string, int> waitingDevices;
    // The ports of a set are kept here; the handle and mask arrays of the library's own struct
    // stay null.
    std::map<const sp_event_set *, std::vector<sp_port *>> eventSets;
    std::vector<std::string> violations;
    bool hold = false;
    // Starts above the three standard streams and is not rewound by reset(), so successive opens
    // get different numbers.
    int nextFd = 3;
    int openPorts = 0;
};

// Never destroyed: readers and ports left at exit may still call in while statics go away.
State &state()
{
    static State *s = new State;
    return *s;
}

// The last error is kept per thread, so a failure in the background reader cannot overwrite one
// that another thread is about to read.
thread_local int t_errorCode = 0;
thread_local std::string t_errorMessage;

// The caller must hold the mutex. Threads woken here cannot go on until the caller releases it, so
// they see the state after the whole call; that is why the reading functions need no second
// notification when they take input.
void record(State &s, const char *function, const sp_port *port, std::vector<long long> values = {})
{
    s.calls.push_back({function, port ? port->name : std::string(), std::move(values), std::this_thread::get_id()});
    s.changed.notify_all();
}

// Callers that return SP_ERR_ARG bypass this function, so the last error then stays what it was.
sp_return fail(int code, const std::string &message)
{
    t_errorCode = code;
    t_errorMessage = message;
    return SP_ERR_FAIL;
}

// Also finds devices that were pulled out, so callers that care check present. The pointer stays
// valid while other devices are added but not after reset(), so it is used only under the lock
// that found it.
DeviceState *device(State &s, const std::string &name)
{
    const auto it = s.devices.find(name);
    return it == s.devices.end() ? nullptr : &it->second;
}

// The cast serves the library's signature. The text belongs to the port object and is gone once
// that is freed.
char *text(const std::string &value)
{
    return value.empty() ? nullptr : const_cast<char *>(value.c_str());
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Control

namespace FakeSerial {

// Waiting readers wake up, find their device gone and return. Open-port and waiting counts and
// event sets are left alone, since ports and readers from before may still be live and will count
// themselves down. The clock is not set back either.
void reset()
{
    State &s = state();
    std::lock_guard lock(s.mutex);
    s.devices.clear();
    s.listing.clear();
    s.calls.clear();
    s.violations.clear();
    s.hold = false;
    s.changed.notify_all();
}

void plugIn(const Device &plugged)
{
    State &s = state();
    std::lock_guard lock(s.mutex);
    DeviceState &d = s.devices[plugged.name];
    // Plugging in again starts afresh: queued input and set failures are dropped. A device still
    // listed keeps its place, while one that had been pulled out goes to the end.
    d = DeviceState{};
    d.device = plugged;
    if (std::find(s.listing.begin(), s.listing.end(), plugged.name) == s.listing.end())
        s.listing.push_back(plugged.name);
    s.changed.notify_all();
}

void pullOut(const std::string &name)
{
    State &s = state();
    std::lock_guard lock(s.mutex);
    // Unread input stays queued, so waitUntilTaken() does not mistake a vanished device for one
    // that was read to the end.
    if (DeviceState *d = device(s, name))
        d->present = false;
    std::erase(s.listing, name);
    s.changed.notify_all();
}

void send(const std::string &name, const std::string &bytes)
{
    State &s = state();
    std::lock_guard lock(s.mutex);
    if (DeviceState *d = device(s, name))
        d->input.push_back(Input{.bytes = bytes});
    s.changed.notify_all();
}

void quiet(const std::string &name, std::chrono::milliseconds duration)
{
    State &s = state();
    std::lock_guard lock(s.mutex);
    if (DeviceState *d = device(s, name))
        d->input.push_back(Input{.quiet = duration});
    s.changed.notify_all();
}

std::chrono::steady_clock::time_point now()
{
    return std::chrono::steady_clock::time_point(std::chrono::nanoseconds(g_clockNs.load()));
}

void failNextRead(const std::string &name, int code, const std::string &message)
{
    State &s = state();
    std::lock_guard lock(s.mutex);
    // The error takes its place behind data already sent, so the reader gets that data first, and
    // it is used up by one report.
    if (DeviceState *d = device(s, name))
        d->input.push_back(Input{.error = true, .code = code, .message = message});
    s.changed.notify_all();
}

void failOpen(const std::string &name, int code, const std::string &message)
{
    State &s = state();
    std::lock_guard lock(s.mutex);
    // Nothing is notified, as no wait depends on this setting. Plugging the device in again also
    // clears it.
    if (DeviceState *d = device(s, name)) {
        d->openFailure = code;
        d->openFailureMessage = message;
    }
}

void failConfig(const std::string &name, int code, const std::string &message)
{
    State &s = state();
    std::lock_guard lock(s.mutex);
    if (DeviceState *d = device(s, name)) {
        d->configFailure = code;
        d->configFailureMessage = message;
    }
}

void holdWaits(bool hold)
{
    State &s = state();
    std::lock_guard lock(s.mutex);
    s.hold = hold;
    s.changed.notify_all();
}

bool waitUntilInsideWait(const std::string &name, std::chrono::milliseconds timeout)
{
    State &s = state();
    std::unique_lock lock(s.mutex);
    // The condition variable releases the mutex while it sleeps, which lets the reader's calls
    // proceed. The time-out here is real time.
    return s.changed.wait_for(lock, timeout, [&] { return s.waitingDevices[name] > 0; });
}

bool waitUntilTaken(const std::string &name, std::chrono::milliseconds timeout)
{
    State &s = state();
    std::unique_lock lock(s.mutex);
    return s.changed.wait_for(lock, timeout, [&] {
        const DeviceState *d = device(s, name);
        // An unknown device counts as taken, so a wrong name returns true at once.
        return !d || d->input.empty();
    });
}

bool waitForCalls(const std::string &function, size_t count, std::chrono::milliseconds timeout)
{
    State &s = state();
    std::unique_lock lock(s.mutex);
    return s.changed.wait_for(lock, timeout, [&] {
        // Counts the calls logged since the last reset(), including those made before this wait
        // began.
        return size_t(std::count_if(s.calls.begin(), s.calls.end(), [&](const Call &c) { return c.function == function; })) >= count;
    });
}

std::vector<Call> calls()
{
    State &s = state();
    std::lock_guard lock(s.mutex);
    return s.calls;
}

std::vector<Call> calls(const std::string &function)
{
    // Works on a copy and takes no lock of its own: calls() locks the mutex, which is not
    // recursive.
    std::vector<Call> all = calls();
    std::erase_if(all, [&](const Call &c) { return c.function != function; });
    return all;
}

std::vector<std::string> portCallSequence()
{
    std::vector<std::string> sequence;
    for (const Call &c : calls()) {
        if (c.function != "sp_list_ports" && c.function != "sp_get_port_by_name" && c.function != "sp_free_port")
            sequence.push_back(c.function);
    }
    return sequence;
}

int openPorts()
{
    State &s = state();
    std::lock_guard lock(s.mutex);
    return s.openPorts;
}

std::vector<std::string> violations()
{
    State &s = state();
    std::lock_guard lock(s.mutex);
    return s.violations;
}

} // namespace FakeSerial

// ---------------------------------------------------------------------------------------------
// The library

extern "C" {

sp_return sp_list_ports(sp_port ***list_ptr)
{
    State &s = state();
    std::lock_guard lock(s.mutex);
    record(s, "sp_list_ports", nullptr);
    // The extra slot, zeroed by calloc, is the null that ends the list: two devices get three
    // slots. sp_free_port_list walks up to it, then frees the array with free() and the ports with
    // delete, matching how each was made.
    auto **list = static_cast<sp_port **>(std::calloc(s.listing.size() + 1, sizeof(sp_port *)));
    for (size_t i = 0; i < s.listing.size(); ++i)
        list[i] = new sp_port{s.listing[i], s.devices[s.listing[i]].device};
    *list_ptr = list;
    return SP_OK;
}

void sp_free_port_list(sp_port **ports)
{
    for (sp_port **port = ports; port && *port; ++port)
        delete *port;
    std::free(ports);
}

sp_return sp_get_port_by_name(const char *portname, sp_port **port_ptr)
{
    State &s = state();
    std::lock_guard lock(s.mutex);
    record(s, "sp_get_port_by_name", nullptr);
    *port_ptr = nullptr;
    DeviceState *d = device(s, portname);
    // A device that was pulled out is treated like an unknown one, and the caller is left with a
    // null pointer. On success the caller owns a new object and returns it through sp_free_port.
    if (!d || !d->present)
        return SP_ERR_ARG;
    *port_ptr = new sp_port{portname, d->device};
    return SP_OK;
}

void sp_free_port(sp_port *port)
{
    State &s = state();
    std::lock_guard lock(s.mutex);
    record(s, "sp_free_port", port);
    // Freeing an open port is logged as a violation, but the count still goes down so that
    // openPorts() stays right. A null port is logged and otherwise ignored.
    if (port && port->open) {
        s.violations.push_back("sp_free_port of the open port " + port->name);
        --s.openPorts;
    }
    delete port;
}

char *sp_get_port_name(const sp_port *port)
{
    return const_cast<char *>(port->name.c_str());
}

char *sp_get_port_description(const sp_port *port)
{
    return text(port->info.description);
}

char *sp_get_port_usb_product(const sp_port *port)
{
    return text(port->info.product);
}

char *sp_get_port_usb_manufacturer(const sp_port *port)
{
    return text(port->info.manufacturer);
}

char *sp_get_port_usb_serial(const sp_port *port)
{
    return text(port->info.serial);
}

sp_return sp_get_port_usb_vid_pid(const sp_port *port, int *usb_vid, int *usb_pid)
{
    if (port->info.vendorId < 0)
        return SP_ERR_ARG;
    *usb_vid = port->info.vendorId;
    *usb_pid = port->info.productId;
    return SP_OK;
}

sp_return sp_get_port_handle(const sp_port *port, void *result_ptr)
{
    State &s = state();
    std::lock_guard lock(s.mutex);
    *static_cast<int *>(result_ptr) = port->open ? port->fd : -1;
    return SP_OK;
}

sp_return sp_open(sp_port *port, sp_mode flags)
{
    State &s = state();
    std::lock_guard lock(s.mutex);
    record(s, "sp_open", port, {flags});
    // Noted before the outcome is known, so an attempt that fails counts too. The open itself goes
    // ahead, and the test finds the violation afterwards.
    if (s.waitingDevices[port->name] > 0)
        s.violations.push_back("sp_open of " + port->name + " while a reader waits on it");
    if (port->open)
        return SP_ERR_ARG;
    DeviceState *d = device(s, port->name);
    if (!d || !d->present)
        return fail(ENOENT, "No such file or directory");
    if (d->openFailure)
        return fail(d->openFailure, d->openFailureMessage);
    port->open = true;
    port->fd = s.nextFd++;
    ++s.openPorts;
    return SP_OK;
}

sp_return sp_close(sp_port *port)
{
    State &s = state();
    std::lock_guard lock(s.mutex);
    record(s, "sp_close", port);
    // Closing does not end a wait on the port: that depends on input and presence, not on the open
    // flag. A worker must therefore have left sp_wait before its port is closed.
    if (s.waitingPorts[port] > 0)
        s.violations.push_back("sp_close of " + port->name + " while a reader waits on it");
    if (!port->open)
        return SP_ERR_ARG;
    port->open = false;
    port->fd = -1;
    --s.openPorts;
    return SP_OK;
}

sp_return sp_new_config(sp_port_config **config_ptr)
{
    State &s = state();
    std::lock_guard lock(s.mutex);
    record(s, "sp_new_config", nullptr);
    *config_ptr = new sp_port_config;
    return SP_OK;
}

void sp_free_config(sp_port_config *config)
{
    State &s = state();
    std::lock_guard lock(s.mutex);
    record(s, "sp_free_config", nullptr);
    delete config;
}

// Defines one setter per setting. The function's own name is turned into the logged text, and the
// value is widened so that integers and the library's enums fit the same log.
#define FAKE_CONFIG_SETTER(function, type, field)                                                                      \
    sp_return function(sp_port_config *config, type value)                                                            \
    {                                                                                                                  \
        State &s = state();                                                                                            \
        std::lock_guard lock(s.mutex);                                                                                 \
        record(s, #function, nullptr, {static_cast<long long>(value)});                                                \
        config->field = value;                                                                                         \
        return SP_OK;                                                                                                  \
    }

FAKE_CONFIG_SETTER(sp_set_config_baudrate, int, baudrate)
FAKE_CONFIG_SETTER(sp_set_config_bits, int, bits)
FAKE_CONFIG_SETTER(sp_set_config_parity, sp_parity, parity)
FAKE_CONFIG_SETTER(sp_set_config_stopbits, int, stopbits)
FAKE_CONFIG_SETTER(sp_set_config_xon_xoff, sp_xonxoff, xonxoff)
FAKE_CONFIG_SETTER(sp_set_config_rts, sp_rts, rts)
FAKE_CONFIG_SETTER(sp_set_config_cts, sp_cts, cts)
FAKE_CONFIG_SETTER(sp_set_config_dsr, sp_dsr, dsr)
FAKE_CONFIG_SETTER(sp_set_config_dtr, sp_dtr, dtr)

sp_return sp_set_config(sp_port *port, const sp_port_config *c)
{
    State &s = state();
    std::lock_guard lock(s.mutex);
    // Logged before the checks, so a refused configuration can be examined as well. The values
    // follow the order of the struct's fields.
    record(s, "sp_set_config", port,
           {c->baudrate, c->bits, c->parity, c->stopbits, c->xonxoff, c->rts, c->cts, c->dsr, c->dtr});
    if (!port->open)
        return SP_ERR_ARG;
    DeviceState *d = device(s, port->name);
    if (d && d->configFailure)
        return fail(d->configFailure, d->configFailureMessage);
    return SP_OK;
}

sp_return sp_new_event_set(sp_event_set **result_ptr)
{
    State &s = state();
    std::lock_guard lock(s.mutex);
    record(s, "sp_new_event_set", nullptr);
    auto *set = new sp_event_set{nullptr, nullptr, 0};
    s.eventSets[set];
    *result_ptr = set;
    return SP_OK;
}

sp_return sp_add_port_events(sp_event_set *event_set, const sp_port *port, sp_event mask)
{
    State &s = state();
    std::lock_guard lock(s.mutex);
    record(s, "sp_add_port_events", port, {mask});
    // The mask is logged but does not affect waiting: input, an error or a lost device ends a wait
    // whatever was asked for.
    s.eventSets[event_set].push_back(const_cast<sp_port *>(port));
    ++event_set->count;
    return SP_OK;
}

void sp_free_event_set(sp_event_set *event_set)
{
    State &s = state();
    std::lock_guard lock(s.mutex);
    record(s, "sp_free_event_set", nullptr);
    // Just the set goes; the ports in it still belong to the caller.
    s.eventSets.erase(event_set);
    delete event_set;
}

sp_return sp_wait(sp_event_set *event_set, unsigned int timeout_ms)
{
    State &s = state();
    std::unique_lock lock(s.mutex);
    // A copy, because the lock is released while sleeping and the table may change meanwhile. The
    // port objects themselves must outlive the wait, as their names are read again at its end.
    const std::vector<sp_port *> ports = s.eventSets[event_set];
    record(s, "sp_wait", ports.empty() ? nullptr : ports.front(), {timeout_ms});
    for (const sp_port *port : ports) {
        ++s.waitingPorts[port];
        ++s.waitingDevices[port->name];
    }
    s.changed.notify_all();

    // Queued errors and pauses count as input here, so both end a wait at once. A set without
    // ports is never ready and runs to its time-out.
    const auto ready = [&] {
        return std::any_of(ports.begin(), ports.end(), [&](const sp_port *port) {
            const DeviceState *d = device(s, port->name);
            return !d || !d->present || !d->input.empty();
        });
    };
    // A pause of the device passes while the reader waits: the wait ends as if its time were up.
    const auto passPauses = [&] {
        for (const sp_port *port : ports) {
            DeviceState *d = device(s, port->name);
            // Only the entry at the front passes, and only once: the flag keeps a second wait from
            // moving the clock again. A pause of one second adds 1,000,000,000 ns.
            if (d && d->present && !d->input.empty() && d->input.front().quiet && !d->input.front().quietPassed) {
                g_clockNs += std::chrono::nanoseconds(*d->input.front().quiet).count();
                d->input.front().quietPassed = true;
            }
        }
    };
    // These limits need real time, since the simulated clock stands still during a wait and would
    // never reach them.
    const auto start = Clock::now();
    const auto deadline = start + std::chrono::milliseconds(timeout_ms);
    const auto cap = start + std::chrono::seconds(20); // a held wait never hangs a test for good
    // Any logged call wakes this loop, so the conditions are tested anew each time. While held,
    // neither input nor the deadline ends it, just the release or the cap.
    for (;;) {
        const auto now = Clock::now();
        if (now >= cap || (!s.hold && (ready() || now >= deadline)))
            break;
        s.changed.wait_until(lock, s.hold ? cap : std::min(deadline, cap));
    }
    // Skipped when the cap ended a wait that is still held: the pause then stays for a later wait.
    if (!s.hold)
        passPauses();

    // Undoes the counting above. The result is SP_OK after a time-out as well, so the reader must
    // ask sp_input_waiting what there is.
    for (const sp_port *port : ports) {
        --s.waitingPorts[port];
        --s.waitingDevices[port->name];
    }
    s.changed.notify_all();
    return SP_OK;
}

sp_return sp_input_waiting(sp_port *port)
{
    State &s = state();
    std::lock_guard lock(s.mutex);
    record(s, "sp_input_waiting", port);
    if (!port->open)
        return SP_ERR_ARG;
    DeviceState *d = device(s, port->name);
    if (!d || !d->present)
        return fail(EIO, "Input/output error");
    if (d->input.empty())
        return static_cast<sp_return>(0);
    // A pause that no wait has passed yet stays in front and hides what follows. Once passed, it
    // is removed by this call, which still reports nothing.
    if (d->input.front().quiet) {
        // Found empty once the pause has passed; the data after it comes with the next wait.
        if (d->input.front().quietPassed)
            d->input.pop_front();
        return static_cast<sp_return>(0);
    }
    if (d->input.front().error) {
        // Copied first, because removing the entry destroys its message.
        const Input failure = d->input.front();
        d->input.pop_front();
        return fail(failure.code, failure.message);
    }
    // Reports the front chunk alone, even when more are queued behind it.
    return static_cast<sp_return>(d->input.front().bytes.size());
}

sp_return sp_nonblocking_read(sp_port *port, void *buf, size_t count)
{
    State &s = state();
    std::lock_guard lock(s.mutex);
    record(s, "sp_nonblocking_read", port, {static_cast<long long>(count)});
    if (!port->open)
        return SP_ERR_ARG;
    DeviceState *d = device(s, port->name);
    if (!d || !d->present)
        return fail(EIO, "Input/output error");
    // An error or pause in front reads as no data and is left for sp_input_waiting to deal with.
    if (d->input.empty() || d->input.front().error || d->input.front().quiet)
        return static_cast<sp_return>(0);
    std::string &bytes = d->input.front().bytes;
    // One call takes from one chunk at most. With "ABCDEF" queued and a count of 4, it returns 4
    // and leaves "EF", which the next call returns as 2.
    const size_t n = std::min(count, bytes.size());
    std::memcpy(buf, bytes.data(), n);
    bytes.erase(0, n);
    if (bytes.empty())
        d->input.pop_front();
    return static_cast<sp_return>(n);
}

int sp_last_error_code(void)
{
    // A successful call does not clear this, so it has a meaning only right after a failure on the
    // same thread.
    return t_errorCode;
}

char *sp_last_error_message(void)
{
    // The caller gets its own copy, made with malloc by strdup, and gives it back through
    // sp_free_error_message.
    return strdup(t_errorMessage.c_str());
}

void sp_free_error_message(char *message)
{
    std::free(message);
}

} // extern "C"
