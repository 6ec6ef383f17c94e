#include "platform/linux/hostlink/HostWire.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string_view>
#include <thread>

#include "base/SystemError.h"
#include "base/Utf.h"

namespace rimtext {

namespace {

using Json = nlohmann::json;
using Clock = std::chrono::steady_clock;

std::string Quoted(const std::filesystem::path& path) { return "'" + path.string() + "'"; }

std::string ErrnoText(int error) { return SystemErrorText(error); }

// The folder must be ours alone to write: a folder that someone else owns
// or may write to could hold a socket that impersonates the host.
void CheckPrivateDirectory(const std::filesystem::path& directory) {
    struct stat info {};
    if (::lstat(directory.c_str(), &info) != 0) {
        throw HostError("ホスト CAD の登録フォルダ " + Quoted(directory) + " を調べられません: " + ErrnoText(errno));
    }
    if (S_ISLNK(info.st_mode) || !S_ISDIR(info.st_mode))
        throw HostError("ホスト CAD の登録フォルダ " + Quoted(directory) + " がフォルダではありません");
    if (info.st_uid != ::getuid())
        throw HostError("ホスト CAD の登録フォルダ " + Quoted(directory) + " は他のユーザーのものです");
    if ((info.st_mode & (S_IWGRP | S_IWOTH)) != 0)
        throw HostError("ホスト CAD の登録フォルダ " + Quoted(directory) +
                        " は他のユーザーも書き込めます; chmod 700 してください");
}

bool Exists(const std::filesystem::path& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0;
}

class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int Get() const { return fd_; }
    int Release() {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }

private:
    int fd_;
};

// A host that waits for its user says so every half second or so; the
// socket is read no more often than this while it does.
constexpr std::chrono::milliseconds kKeepAliveReadInterval{100};

// No answer of the host nests more than a few levels; copying or freeing a
// value nested a hundred thousand deep would overflow the stack.
constexpr int kHostNestingLimit = 32;

bool NestingTooDeep(const char* first, const char* last) {
    int depth = 0;
    bool inString = false;
    for (const char* p = first; p != last; ++p) {
        if (inString) {
            if (*p == '\\') {
                if (++p == last) break;
            } else if (*p == '"') {
                inString = false;
            }
        } else if (*p == '"') {
            inString = true;
        } else if (*p == '[' || *p == '{') {
            if (++depth > kHostNestingLimit) return true;
        } else if (*p == ']' || *p == '}') {
            --depth;
        }
    }
    return false;
}

// The host's error text, fit to be shown.
std::string ErrorText(const Json& error) {
    const std::string text = error.is_string() ? CleanHostMessage(error.get<std::string>()) : "";
    return text.empty() ? std::string("不明なエラー") : text;
}

// Milliseconds left until `deadline`, for poll().
int Remaining(Clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) return 0;
    return static_cast<int>(std::min<long long>(left.count(), std::numeric_limits<int>::max()));
}

// One connection to the host, shared by all objects of one command.
class WireConnection {
public:
    WireConnection(int fd, std::string progId, std::chrono::milliseconds timeout)
        : fd_(fd), progId_(std::move(progId)), timeout_(timeout) {}

    // Calls `method` on the object `ref`; returns the result or throws
    // HostError with the host's message.
    Json Call(std::int64_t ref, const char* method, Json args = Json::array()) {
        if (broken_) throw Lost("接続は既に切れています");
        const std::int64_t id = nextId_++;
        Send(Json{{"id", id}, {"obj", ref}, {"call", method}, {"args", std::move(args)}});
        // There is no overall limit while the host says it waits for its
        // user; but a host that says so faster than a few times a second is
        // read at that pace only, so that a flood cannot pin a core.
        Clock::time_point readNotBefore = Clock::now();
        for (;;) {
            const Json reply = Receive(readNotBefore);
            if (reply.is_object() && !reply.contains("id") && reply.contains("error")) {
                // The host turned the connection away (too many callers).
                broken_ = true;
                throw Lost(ErrorText(reply["error"]));
            }
            if (!reply.is_object() || !reply.contains("id") || !reply["id"].is_number_integer() ||
                reply["id"].get<std::int64_t>() != id) {
                broken_ = true;
                throw Lost("ホスト CAD の返事が要求と合いません (" + std::string(method) + ")");
            }
            if (reply.contains("pending")) {
                readNotBefore = Clock::now() + kKeepAliveReadInterval;
                continue;
            }
            if (reply.contains("error")) throw HostError("ホスト CAD: " + ErrorText(reply["error"]));
            if (!reply.contains("result")) {
                broken_ = true;
                throw Lost("ホスト CAD の返事に結果がありません (" + std::string(method) + ")");
            }
            return reply["result"];
        }
    }

    // Tells the host that a reference is no longer used. Never throws: it
    // runs when a command's objects are released, also after a failure.
    void Release(std::int64_t ref) noexcept {
        if (broken_) return;
        try {
            Send(Json{{"obj", ref}, {"call", "Release"}});
        } catch (...) {
            broken_ = true;
        }
    }

private:
    HostConnectionLost Lost(const std::string& what) const {
        return HostConnectionLost("ホスト CAD (" + progId_ + ") と通信できません: " + what);
    }

    void Send(const Json& message) {
        std::string line = message.dump(-1, ' ', false, Json::error_handler_t::replace);
        line.push_back('\n');
        const Clock::time_point deadline = Clock::now() + timeout_;
        std::size_t sent = 0;
        while (sent < line.size()) {
            const ssize_t n = ::send(fd_.Get(), line.data() + sent, line.size() - sent, MSG_NOSIGNAL);
            if (n > 0) {
                sent += static_cast<std::size_t>(n);
                continue;
            }
            if (n < 0 && errno == EINTR) continue;
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
                WaitFor(POLLOUT, deadline);
                continue;
            }
            broken_ = true;
            throw Lost("ホスト CAD が終了しました (" + ErrnoText(errno) + ")");
        }
    }

    void WaitFor(short events, Clock::time_point deadline) {
        for (;;) {
            pollfd entry{fd_.Get(), events, 0};
            const int ready = ::poll(&entry, 1, Remaining(deadline));
            if (ready > 0) return;
            if (ready < 0 && errno == EINTR) continue;
            broken_ = true;
            if (ready == 0) {
                const long long ms = timeout_.count();
                throw Lost((ms % 1000 == 0 ? std::to_string(ms / 1000) + " 秒" : std::to_string(ms) + " ミリ秒") +
                           "待っても応答がありません");
            }
            throw Lost(ErrnoText(errno));
        }
    }

    // The next message; the socket is not read before `readNotBefore`
    // (messages already read are handed out at once).
    Json Receive(Clock::time_point readNotBefore) {
        Clock::time_point deadline = Clock::now() + timeout_;
        for (;;) {
            // Lines are taken from `bufferStart_` on; the buffer is shifted
            // only before the next read, not once per line.
            const std::size_t end = buffer_.find('\n', bufferStart_);
            if (end != std::string::npos && end - bufferStart_ > kHostMessageLimit) {
                broken_ = true;
                throw Lost("ホスト CAD の返事が 1 MiB を超えました");
            }
            if (end != std::string::npos) {
                const char* line = buffer_.data() + bufferStart_;
                const char* lineEnd = buffer_.data() + end;
                bufferStart_ = end + 1;
                if (NestingTooDeep(line, lineEnd)) {
                    broken_ = true;
                    throw Lost("ホスト CAD の返事の入れ子が深すぎます");
                }
                Json message = Json::parse(line, lineEnd, nullptr, false);
                if (message.is_discarded() || !message.is_object()) {
                    broken_ = true;
                    throw Lost("ホスト CAD の返事が JSON ではありません");
                }
                return message;
            }
            if (buffer_.size() - bufferStart_ > kHostMessageLimit) {
                broken_ = true;
                throw Lost("ホスト CAD の返事が 1 MiB を超えました");
            }
            buffer_.erase(0, bufferStart_);
            bufferStart_ = 0;
            if (const Clock::time_point now = Clock::now(); now < readNotBefore) {
                std::this_thread::sleep_until(readNotBefore);
                deadline += Clock::now() - now;
            }
            WaitFor(POLLIN, deadline);
            char chunk[65536];
            const ssize_t n = ::recv(fd_.Get(), chunk, sizeof chunk, 0);
            if (n > 0) {
                buffer_.append(chunk, static_cast<std::size_t>(n));
                continue;
            }
            if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) continue;
            broken_ = true;
            throw Lost(n == 0 ? std::string("ホスト CAD が終了しました")
                              : "ホスト CAD が終了しました (" + ErrnoText(errno) + ")");
        }
    }

    FileDescriptor fd_;
    std::string progId_;
    std::chrono::milliseconds timeout_;
    std::int64_t nextId_ = 1;
    std::string buffer_;
    std::size_t bufferStart_ = 0;
    bool broken_ = false;
};

struct Endpoint {
    std::filesystem::path directory;
    std::filesystem::path socket;
    std::filesystem::path registration;
};

Endpoint Locate(const HostTransportOptions& options) {
    Endpoint endpoint;
    endpoint.directory = options.directory.empty() ? HostRegistrationDirectory() : options.directory;
    endpoint.socket = endpoint.directory / (options.progId + ".sock");
    endpoint.registration = endpoint.directory / (options.progId + ".registration");
    return endpoint;
}

// CLSIDFromProgID: a class that no host ever registered.
void CheckRegistered(const Endpoint& endpoint, const std::string& progId) {
    if (!Exists(endpoint.directory) || (!Exists(endpoint.registration) && !Exists(endpoint.socket))) {
        throw HostNotRegistered("クラス文字列が無効です: " + progId + " は登録されていません (" +
                                endpoint.directory.string() + ")");
    }
    CheckPrivateDirectory(endpoint.directory);
}

// How long a refused connection is tried again.
constexpr std::chrono::milliseconds kRefusedRetry{500};

// GetActiveObject: connects to the running host. Returns -1 when the host
// is registered but not running; throws when something else answers.
int Connect(const Endpoint& endpoint, const HostTransportOptions& options) {
    struct stat info {};
    if (::lstat(endpoint.socket.c_str(), &info) != 0) return -1;
    if (!S_ISSOCK(info.st_mode) || info.st_uid != ::getuid())
        throw HostError("ホスト CAD のソケット " + Quoted(endpoint.socket) + " は自分のソケットではありません");

    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string path = endpoint.socket.string();
    if (path.size() >= sizeof address.sun_path) throw HostError("ホスト CAD のソケットのパスが長すぎます: " + path);
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);

    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) throw HostError("ソケットを作れません: " + ErrnoText(errno));
    FileDescriptor guard(fd);
    // A host whose queue of callers is full refuses for the moment; it is
    // running, so keep trying until the call timeout. A refusal may come
    // from a host that is starting (an older host names its socket before
    // it listens) as well as from one that is gone: it is tried again for
    // a moment before the host counts as not running.
    const Clock::time_point start = Clock::now();
    const Clock::time_point deadline = start + options.callTimeout;
    const Clock::time_point refusedUntil = start + kRefusedRetry;
    while (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        const int error = errno;
        if (error == EINTR) continue;
        if (error == ENOENT) return -1;  // gone since we looked
        if (error == ECONNREFUSED) {
            if (Clock::now() >= refusedUntil) return -1;  // nobody listening
        } else if (error != EAGAIN) {
            throw HostError("ホスト CAD に接続できません: " + ErrnoText(error));
        } else if (Clock::now() >= deadline) {
            throw HostConnectionLost("ホスト CAD (" + options.progId + ") が接続を受け付けません");
        }
        ::poll(nullptr, 0, 20);
    }
    ucred peer{};
    socklen_t length = sizeof peer;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0)
        throw HostError("ホスト CAD の相手を確かめられません: " + ErrnoText(errno));
    if (peer.uid != ::getuid()) {
        throw HostError("ホスト CAD の接続を拒否しました: 相手はユーザー id " + std::to_string(peer.uid) +
                        " で, 自分 (" + std::to_string(::getuid()) + ") ではありません");
    }
    return guard.Release();
}

}  // namespace

struct HostConnection::Wire {
    Wire(int fd, std::string progId, std::chrono::milliseconds timeout) : connection(fd, std::move(progId), timeout) {}
    WireConnection connection;
};

HostConnection::HostConnection(std::unique_ptr<Wire> wire) : wire_(std::move(wire)) {}

HostConnection::~HostConnection() = default;

std::shared_ptr<HostConnection> HostConnection::Open(const HostTransportOptions& options) {
    const Endpoint endpoint = Locate(options);
    CheckRegistered(endpoint, options.progId);
    const int fd = Connect(endpoint, options);
    if (fd < 0) return nullptr;
    return std::shared_ptr<HostConnection>(
        new HostConnection(std::make_unique<Wire>(fd, options.progId, options.callTimeout)));
}

bool HostConnection::IsRunning(const HostTransportOptions& options) {
    const Endpoint endpoint = Locate(options);
    CheckRegistered(endpoint, options.progId);
    const int fd = Connect(endpoint, options);
    if (fd < 0) return false;
    ::close(fd);  // the object received is released at once
    return true;
}

HostConnection::Json HostConnection::Call(std::int64_t ref, const char* method, Json args) {
    return wire_->connection.Call(ref, method, std::move(args));
}

void HostConnection::Release(std::int64_t ref) noexcept { wire_->connection.Release(ref); }

std::string CleanHostMessage(const std::string& text) {
    std::string out;
    std::size_t characters = 0;
    bool blank = false;
    const std::u16string wide = Utf8ToUtf16(text);
    for (std::size_t i = 0; i < wide.size(); ++i) {
        char32_t code = wide[i];
        if (code >= 0xD800 && code <= 0xDBFF && i + 1 < wide.size() && wide[i + 1] >= 0xDC00 && wide[i + 1] <= 0xDFFF) {
            code = 0x10000 + ((code - 0xD800) << 10) + (wide[i + 1] - 0xDC00);
            ++i;
        }
        // C0, DEL and C1; the line and paragraph separators; the direction
        // overrides, which could make the text read otherwise than it is.
        const bool control = code < 0x20 || (code >= 0x7F && code <= 0x9F) || code == 0x2028 || code == 0x2029 ||
                             (code >= 0x202A && code <= 0x202E) || (code >= 0x2066 && code <= 0x2069);
        if (control || code == U' ') {
            blank = !out.empty();
            continue;
        }
        if (characters + (blank ? 1 : 0) >= kHostMessageCharacters) {
            out += "…";
            return out;
        }
        if (blank) {
            out.push_back(' ');
            ++characters;
            blank = false;
        }
        AppendUtf8(out, code);
        ++characters;
    }
    return out;
}

std::filesystem::path HostRegistrationDirectory() {
    if (const char* overridden = std::getenv("RIMTEXT_HOST_DIR"); overridden && *overridden) return overridden;
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && runtime[0] == '/')
        return std::filesystem::path(runtime) / "rimtext-hosts";
    return "/tmp/rimtext-hosts-" + std::to_string(::getuid());
}

}  // namespace rimtext
