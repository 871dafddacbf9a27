// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/platform/x11/record_session.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <mutex>
#include <system_error>
#include <vector>

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>
#include <xcb/record.h>
#include <xcb/xcbext.h>
#include <xcb/xinput.h>
#include <xcb/xtest.h>

#include "app/platform/platform_errors.h"
#include "app/platform/x11/x11_connection.h"

namespace korvel::platform::x11 {

namespace {

// How long start() waits for the server to begin recording.
constexpr auto START_TIMEOUT = std::chrono::seconds(10);
// After disabling, how long the thread waits for the server's end-of-data before closing anyway.
constexpr auto END_OF_DATA_TIMEOUT = std::chrono::milliseconds(250);
// How long stop() lets the thread finish on its own before it shuts the sockets down under it.
constexpr auto STOP_GRACE = std::chrono::milliseconds(500);

constexpr std::uint8_t CATEGORY_FROM_SERVER = 0;
constexpr std::uint8_t CATEGORY_FROM_CLIENT = 1;
constexpr std::uint8_t CATEGORY_CLIENT_DIED = 3;
constexpr std::uint8_t CATEGORY_START_OF_DATA = 4;
constexpr std::uint8_t CATEGORY_END_OF_DATA = 5;

constexpr std::uint8_t FIRST_DEVICE_EVENT = 2; // KeyPress
constexpr std::uint8_t LAST_DEVICE_EVENT = 6;  // MotionNotify
constexpr std::size_t EVENT_SIZE = 32;
constexpr std::uint8_t XTEST_FAKE_INPUT = 2; // the minor opcode

// Reads protocol fields that may come in the other byte order (a recorded client of the other endianness).
class FieldReader {
public:
    explicit FieldReader(bool swapped) : _swapped(swapped) {}
    std::uint16_t u16(const std::uint8_t* p) const {
        std::uint16_t v;
        std::memcpy(&v, p, sizeof v);
        return _swapped ? static_cast<std::uint16_t>((v >> 8) | (v << 8)) : v;
    }
    std::uint32_t u32(const std::uint8_t* p) const {
        std::uint32_t v;
        std::memcpy(&v, p, sizeof v);
        return _swapped ? __builtin_bswap32(v) : v;
    }

private:
    bool _swapped;
};

std::string lost_display_text(const std::string& display) {
    return "lost the X display " + display + ": the server closed the connection";
}

} // namespace

struct RecordSession::Shared {
    Shared() : wake_fd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
        if (wake_fd < 0) {
            throw PlatformError(std::string("cannot start input capture: ") + std::strerror(errno));
        }
    }
    Shared(const Shared&) = delete;
    Shared& operator=(const Shared&) = delete;
    ~Shared() { ::close(wake_fd); }

    void request_stop() {
        stop_requested.store(true);
        const std::uint64_t one = 1;
        [[maybe_unused]] const auto written = ::write(wake_fd, &one, sizeof one);
    }
    void publish_sockets(int control, int data) {
        std::lock_guard lock(mutex);
        sockets[0] = control;
        sockets[1] = data;
    }
    void withdraw_sockets() { publish_sockets(-1, -1); }

    // Publishes the sockets for stop()'s last resort while the connections are open.
    class PublishedSockets {
    public:
        PublishedSockets(Shared& shared, const Connection& control, const Connection& data) : _shared(shared) {
            _shared.publish_sockets(xcb_get_file_descriptor(control.get()), xcb_get_file_descriptor(data.get()));
        }
        PublishedSockets(const PublishedSockets&) = delete;
        PublishedSockets& operator=(const PublishedSockets&) = delete;
        ~PublishedSockets() { _shared.withdraw_sockets(); }

    private:
        Shared& _shared;
    };
    // Makes every blocking read or write of the session's connections fail at once; the thread still owns
    // and closes them.
    void shut_down_sockets() {
        std::lock_guard lock(mutex);
        for (const int fd : sockets) {
            if (fd >= 0) {
                ::shutdown(fd, SHUT_RDWR);
            }
        }
    }
    void mark_exited() {
        std::lock_guard lock(mutex);
        exited = true;
        exited_changed.notify_all();
    }
    bool wait_exited(std::chrono::milliseconds limit) {
        std::unique_lock lock(mutex);
        return exited_changed.wait_for(lock, limit, [this] { return exited; });
    }

    std::atomic<bool> stop_requested{false};
    const int wake_fd;
    std::mutex mutex;
    std::condition_variable exited_changed;
    bool exited = false;
    int sockets[2] = {-1, -1};
};

namespace {

// The session thread's work once both connections are open: enable, deliver, flush, and wind down.
class RecordLoop {
public:
    RecordLoop(const RecordOptions& options, RecordSink& sink, std::atomic<bool>& stop_requested, int wake_fd,
               xcb_connection_t* control, xcb_connection_t* data)
        : _options(options), _sink(sink), _stop_requested(stop_requested), _wake_fd(wake_fd), _control(control),
          _data(data) {}

    void create_and_enable() {
        if (_options.raw_event_doorbell) {
            _doorbell = select_raw_events();
        }
        _context = xcb_generate_id(_control);
        xcb_record_range_t range{};
        if (_options.keys || _options.pointer || _options.buttons) {
            range.device_events.first = _options.keys ? FIRST_DEVICE_EVENT : XCB_BUTTON_PRESS;
            range.device_events.last = _options.pointer   ? LAST_DEVICE_EVENT
                                       : _options.buttons ? XCB_BUTTON_RELEASE
                                                          : XCB_KEY_RELEASE;
        }
        if (_options.keyboard_mapping_requests) {
            range.core_requests.first = XCB_CHANGE_KEYBOARD_MAPPING;
            range.core_requests.last = XCB_CHANGE_KEYBOARD_MAPPING;
        }
        if (_options.fake_input_requests) {
            // Without XTEST on the server no client can inject; the ends of clients alone are of no use.
            const xcb_query_extension_reply_t* xtest = xcb_get_extension_data(_control, &xcb_test_id);
            if (xtest != nullptr && xtest->present) {
                _xtest_opcode = xtest->major_opcode;
                range.ext_requests.major = {_xtest_opcode, _xtest_opcode};
                range.ext_requests.minor = {XTEST_FAKE_INPUT, XTEST_FAKE_INPUT};
                range.client_died = 1;
            }
        }
        const xcb_record_client_spec_t clients = XCB_RECORD_CS_ALL_CLIENTS;
        const auto cookie = xcb_record_create_context_checked(_control, _context, 0, 1, 1, &clients, &range);
        if (Reply<xcb_generic_error_t> error{xcb_request_check(_control, cookie)}) {
            throw PlatformError("the X display " + display_name() + " refused to record input (X error " +
                                std::to_string(error->error_code) + ")");
        }
        _context_created = true;
        _enable_sequence = xcb_record_enable_context(_data, _context).sequence;
        xcb_flush(_data);
    }

    // Runs until stop is requested, the recording ends or a connection breaks. `started` is fulfilled once
    // the server records.
    void run(std::promise<void>& started) {
        auto next_flush = std::chrono::steady_clock::now();
        while (!_stop_requested.load() && !_ended) {
            int timeout_ms = -1;
            if (_started) {
                const auto now = std::chrono::steady_clock::now();
                if (now >= next_flush) {
                    // The control connection is not polled, so each tick costs one wake-up: the previous round
                    // trip's answer can wait until the next tick.
                    drain_control();
                    send_flush_round_trip();
                    next_flush = now + _options.flush_interval;
                }
                const auto left = std::chrono::ceil<std::chrono::milliseconds>(next_flush - now);
                timeout_ms = static_cast<int>(std::max<std::chrono::milliseconds::rep>(left.count(), 0));
            }
            pollfd fds[3] = {{xcb_get_file_descriptor(_data), POLLIN, 0},
                             {_wake_fd, POLLIN, 0},
                             {xcb_get_file_descriptor(_control), POLLIN, 0}};
            // The doorbell's raw events must be read, or they pile up in the server for this client.
            if (::poll(fds, _doorbell ? 3 : 2, timeout_ms) < 0 && errno != EINTR) {
                throw PlatformError(std::string("input capture failed: poll: ") + std::strerror(errno));
            }
            if (_doorbell && (fds[2].revents & POLLIN) != 0) {
                drain_control();
            }
            if (_options.keyboard_mapping_requests && (fds[0].revents & POLLIN) != 0) {
                drain_control(); // a layout change announced by now applies to the keys that follow
            }
            drain_data(started);
            if (broken()) {
                return;
            }
        }
    }

    // Disables on the control connection and waits, briefly, for the data connection's end-of-data.
    void wind_down() {
        if (!_context_created || broken()) {
            return;
        }
        xcb_record_disable_context(_control, _context);
        xcb_flush(_control);
        _winding_down = true; // nothing more is delivered, unless deliver_at_stop asks for the rest
        const auto deadline = std::chrono::steady_clock::now() + END_OF_DATA_TIMEOUT;
        std::promise<void> unused;
        while (_started && !_ended && !broken()) {
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) {
                break;
            }
            pollfd fd{xcb_get_file_descriptor(_data), POLLIN, 0};
            ::poll(&fd, 1, static_cast<int>(left.count()));
            drain_data(unused);
        }
        xcb_record_free_context(_control, _context);
        xcb_flush(_control);
    }

    bool started() const { return _started; }
    bool broken() const { return xcb_connection_has_error(_control) != 0 || xcb_connection_has_error(_data) != 0; }

private:
    // Raw events reach every client that selects them on the root window, whoever has the focus.
    bool select_raw_events() {
        const xcb_query_extension_reply_t* xinput = xcb_get_extension_data(_control, &xcb_input_id);
        if (xinput == nullptr || !xinput->present) {
            return false;
        }
        // The server sends XI2 events only to clients that have announced XI2.
        const Reply<xcb_input_xi_query_version_reply_t> version{
            xcb_input_xi_query_version_reply(_control, xcb_input_xi_query_version(_control, 2, 0), nullptr)};
        if (!version || version->major_version < 2) {
            return false;
        }
        struct {
            xcb_input_event_mask_t head;
            std::uint32_t bits;
        } mask{{XCB_INPUT_DEVICE_ALL_MASTER, 1},
               XCB_INPUT_XI_EVENT_MASK_RAW_KEY_PRESS | XCB_INPUT_XI_EVENT_MASK_RAW_KEY_RELEASE |
                   XCB_INPUT_XI_EVENT_MASK_RAW_BUTTON_PRESS | XCB_INPUT_XI_EVENT_MASK_RAW_BUTTON_RELEASE};
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(_control)).data->root;
        const auto cookie = xcb_input_xi_select_events_checked(_control, root, 1, &mask.head);
        return Reply<xcb_generic_error_t>{xcb_request_check(_control, cookie)} == nullptr;
    }

    // Any reply to any client makes the server flush the recorded events it holds. One round trip at a time.
    void send_flush_round_trip() {
        if (_flush_sequence == 0) {
            _flush_sequence = xcb_get_input_focus(_control).sequence;
            xcb_flush(_control);
        }
    }

    void drain_data(std::promise<void>& started) {
        for (;;) {
            void* raw = nullptr;
            xcb_generic_error_t* raw_error = nullptr;
            if (xcb_poll_for_reply(_data, _enable_sequence, &raw, &raw_error) == 0) {
                return;
            }
            const Reply<xcb_record_enable_context_reply_t> reply{static_cast<xcb_record_enable_context_reply_t*>(raw)};
            const Reply<xcb_generic_error_t> error{raw_error};
            if (error) {
                throw PlatformError("the X display " + display_name() + " refused to record input (X error " +
                                    std::to_string(error->error_code) + ")");
            }
            if (!reply) {
                _ended = true; // the connection broke, or the recording is over
                return;
            }
            handle(*reply, started);
        }
    }

    void handle(const xcb_record_enable_context_reply_t& reply, std::promise<void>& started) {
        switch (reply.category) {
        case CATEGORY_START_OF_DATA:
            if (!_started) {
                _started = true;
                started.set_value();
            }
            return;
        case CATEGORY_END_OF_DATA:
            _ended = true;
            return;
        case CATEGORY_FROM_SERVER:
        case CATEGORY_FROM_CLIENT:
        case CATEGORY_CLIENT_DIED:
            break;
        default:
            return;
        }
        if ((_winding_down || _stop_requested.load()) && !_options.deliver_at_stop) {
            return;
        }
        const auto* data = xcb_record_enable_context_data(&reply);
        const auto size = static_cast<std::size_t>(xcb_record_enable_context_data_length(&reply));
        const FieldReader reader(reply.client_swapped != 0);
        if (reply.category == CATEGORY_FROM_SERVER) {
            deliver_events(data, size, reader);
        } else if (reply.category == CATEGORY_FROM_CLIENT) {
            deliver_requests(reply.xid_base, data, size, reader);
        } else if (_xtest_opcode != 0) {
            _sink.on_client_gone(reply.xid_base);
        }
    }

    void deliver_events(const std::uint8_t* data, std::size_t size, const FieldReader& reader) {
        for (std::size_t offset = 0; offset + EVENT_SIZE <= size; offset += EVENT_SIZE) {
            const std::uint8_t* e = data + offset;
            DeviceEvent event;
            event.type = e[0] & 0x7f;
            if (event.type < FIRST_DEVICE_EVENT || event.type > LAST_DEVICE_EVENT) {
                continue;
            }
            // The layout of xcb_key_press_event_t, shared by the five device events.
            event.detail = e[1];
            event.time = reader.u32(e + 4);
            event.root_x = static_cast<std::int16_t>(reader.u16(e + 20));
            event.root_y = static_cast<std::int16_t>(reader.u16(e + 22));
            event.state = reader.u16(e + 28);
            _sink.on_device_event(event);
        }
    }

    // One reply holds the requests of one client, whose resource-id base it names.
    void deliver_requests(std::uint32_t client, const std::uint8_t* data, std::size_t size, const FieldReader& reader) {
        std::size_t offset = 0;
        while (offset + 4 <= size) {
            const std::uint8_t* request = data + offset;
            std::size_t length = std::size_t{reader.u16(request + 2)} * 4;
            if (length == 0) {
                break; // a big request; none of the requests recorded here is one
            }
            if (request[0] == XCB_CHANGE_KEYBOARD_MAPPING && length >= 8 && offset + length <= size) {
                deliver_mapping(request, length, reader);
            } else if (_xtest_opcode != 0 && request[0] == _xtest_opcode && request[1] == XTEST_FAKE_INPUT &&
                       length >= 8 && offset + length <= size) {
                // FakeInput: opcode, minor opcode, length, type, detail, ...
                _sink.on_fake_input(FakeInputRequest{.client = client, .type = request[4], .detail = request[5]});
            }
            offset += length;
        }
    }

    // ChangeKeyboardMapping: opcode, keycode-count, length, first-keycode, keysyms-per-keycode, 2 unused.
    void deliver_mapping(const std::uint8_t* request, std::size_t length, const FieldReader& reader) {
        KeyboardMappingChange change;
        change.first_keycode = request[4];
        change.keysyms_per_keycode = request[5];
        const std::size_t count = std::size_t{request[1]} * change.keysyms_per_keycode;
        if (8 + count * 4 > length) {
            return;
        }
        _keysyms.resize(count);
        for (std::size_t i = 0; i < count; ++i) {
            _keysyms[i] = reader.u32(request + 8 + i * 4);
        }
        change.keysyms = _keysyms;
        _sink.on_keyboard_mapping(change);
    }

    void drain_control() {
        while (Reply<xcb_generic_event_t> event{xcb_poll_for_event(_control)}) {
            deliver_control_event(*event);
        }
        if (_flush_sequence != 0) {
            void* raw = nullptr;
            xcb_generic_error_t* raw_error = nullptr;
            if (xcb_poll_for_reply(_control, _flush_sequence, &raw, &raw_error) != 0) {
                std::free(raw);
                std::free(raw_error);
                _flush_sequence = 0;
            }
        }
        while (Reply<xcb_generic_event_t> event{xcb_poll_for_queued_event(_control)}) {
            deliver_control_event(*event);
        }
    }

    void deliver_control_event(const xcb_generic_event_t& event) {
        // Errors of requests sent without waiting (0) carry nothing the capture needs.
        if (event.response_type != 0 && !_winding_down && !_stop_requested.load()) {
            _sink.on_control_event(event);
        }
    }

    const RecordOptions& _options;
    RecordSink& _sink;
    std::atomic<bool>& _stop_requested;
    bool _doorbell = false;
    const int _wake_fd;
    xcb_connection_t* const _control;
    xcb_connection_t* const _data;
    xcb_record_context_t _context = 0;
    bool _context_created = false;
    unsigned int _enable_sequence = 0;
    std::uint8_t _xtest_opcode = 0; // non-zero while FakeInput requests are recorded
    unsigned int _flush_sequence = 0;
    bool _started = false;
    bool _ended = false;
    bool _winding_down = false;
    std::vector<std::uint32_t> _keysyms;
};

} // namespace

RecordSession::RecordSession(RecordOptions options, RecordSink& sink) : _options(options), _sink(sink) {}

RecordSession::~RecordSession() {
    stop();
}

void RecordSession::start() {
    if (_thread.joinable()) {
        return;
    }
    _shared = std::make_unique<Shared>();
    std::promise<void> started;
    std::future<void> live = started.get_future();
    try {
        _thread = std::thread(&RecordSession::run, this, std::move(started));
    } catch (const std::system_error& e) {
        throw PlatformError(std::string("cannot start input capture: ") + e.what());
    }
    if (live.wait_for(START_TIMEOUT) != std::future_status::ready) {
        stop();
        throw PlatformError("the X display " + display_name() + " did not answer when input capture started");
    }
    try {
        live.get();
    } catch (...) {
        stop();
        throw;
    }
}

void RecordSession::stop() {
    if (!_thread.joinable()) {
        return;
    }
    _shared->request_stop();
    if (!_shared->wait_exited(STOP_GRACE)) {
        _shared->shut_down_sockets();
    }
    _thread.join();
}

void RecordSession::run(std::promise<void> started) {
    bool live = false;
    bool failed = false;
    std::string failure;
    // Named as it was when connecting, whatever DISPLAY says by the time something fails.
    const std::string display = display_name();
    try {
        Connection control;
        Connection data;
        const Shared::PublishedSockets published(*_shared, control, data);
        control.require_extension(&xcb_record_id, "RECORD");
        _sink.attach(control.get());
        RecordLoop loop(_options, _sink, _shared->stop_requested, _shared->wake_fd, control.get(), data.get());
        loop.create_and_enable();
        try {
            loop.run(started);
            live = loop.started();
            if (loop.broken() || !_shared->stop_requested.load()) {
                failed = true;
                failure = lost_display_text(display);
            }
            loop.wind_down();
        } catch (const std::exception& e) {
            live = loop.started();
            failed = true;
            // A request that failed because the server went away says so in the same words as the loop.
            failure = loop.broken() ? lost_display_text(display) : e.what();
        }
    } catch (...) {
        if (!live) {
            started.set_exception(std::current_exception());
            failed = false;
        }
    }
    try {
        if (!live && failed) {
            started.set_exception(std::make_exception_ptr(PlatformError(failure)));
        } else if (live && failed && !_shared->stop_requested.load()) {
            _sink.on_failure(failure);
        }
    } catch (...) {
        // Nothing may leave the thread; a start() that was waiting has timed out by now.
    }
    _shared->mark_exited();
}

} // namespace korvel::platform::x11
