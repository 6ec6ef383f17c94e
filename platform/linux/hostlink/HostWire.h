#pragma once
// The wire of the host link: the host CAD's automation over a Unix domain
// socket. A running host
// registers its application object under its ProgID in a per-user folder:
//
//   <folder>/<ProgID>.registration   the class is registered (installed)
//   <folder>/<ProgID>.sock           the running application object
//
// The folder is RIMTEXT_HOST_DIR when set, else $XDG_RUNTIME_DIR/rimtext-hosts,
// else /tmp/rimtext-hosts-<uid>. It must be a real folder owned by the user
// that nobody else may write to; both sides check the other's user id on
// the socket and refuse anyone else.
//
// Messages are newline-delimited JSON objects of at most 1 MiB:
//   request       {"id": n, "obj": ref, "call": "Name", "args": [...]}
//   notification  {"obj": ref, "call": "Release"}            (no reply)
//   reply         {"id": n, "result": value} | {"id": n, "error": "text"}
//   keep-alive    {"id": n, "pending": true}  while the user answers the host
//   turned away   {"error": "text"}  (no id) before the host closes a
//                 connection it will not serve (too many callers)
// Object references are integers that the host keeps per connection; 0 is
// the host's class object. Every host object of a command keeps the
// connection open; it closes when the command's last reference goes.
// The pick and the lookup by id return plain objects, which the caller asks
// for the entity interface ("QueryInterface") before anything else.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "host/HostCad.h"

namespace rimtext {

inline constexpr std::size_t kHostMessageLimit = 1 << 20;
inline constexpr std::chrono::milliseconds kHostCallTimeout{10'000};

// How much of a host's error text the user gets to see.
inline constexpr std::size_t kHostMessageCharacters = 300;

// A host's error text as the message box shows it: control characters
// (line breaks, escapes, direction overrides) become blanks, runs of blanks
// one blank, and a text beyond kHostMessageCharacters characters is cut off
// with an ellipsis. Every host text that reaches the user as a message
// passes through here.
std::string CleanHostMessage(const std::string& text);

// Where running hosts register themselves (see above). Does not check it.
std::filesystem::path HostRegistrationDirectory();

struct HostTransportOptions {
    std::filesystem::path directory;  // empty: HostRegistrationDirectory()
    std::string progId = kHostProgId;
    // How long one call may go without any word from the host. A host that
    // waits for its user keeps the call alive; the idle poll has no limit.
    std::chrono::milliseconds callTimeout = kHostCallTimeout;
};

// One connection to the running host, shared by all objects of one
// command: requests out, replies (and keep-alives) in, each call within the
// call timeout unless the host says it waits for its user.
class HostConnection {
public:
    using Json = nlohmann::json;

    // CLSIDFromProgID and GetActiveObject: the connection to the host
    // running under the options' ProgID, or nullptr when it is registered
    // but not running. Throws HostNotRegistered when no host ever
    // registered the class, HostError when something else answers.
    static std::shared_ptr<HostConnection> Open(const HostTransportOptions& options);
    // Whether the host runs, by connecting and letting go at once.
    static bool IsRunning(const HostTransportOptions& options);

    ~HostConnection();
    HostConnection(const HostConnection&) = delete;
    HostConnection& operator=(const HostConnection&) = delete;

    // Calls `method` on the object `ref`; returns the result or throws
    // HostError with the host's message (HostConnectionLost when the host
    // is gone).
    Json Call(std::int64_t ref, const char* method, Json args = Json::array());
    // Tells the host the object `ref` is no longer held.
    void Release(std::int64_t ref) noexcept;

private:
    struct Wire;
    explicit HostConnection(std::unique_ptr<Wire> wire);
    std::unique_ptr<Wire> wire_;
};

}  // namespace rimtext
