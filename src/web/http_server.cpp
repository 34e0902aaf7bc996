#include "web/http_server.h"

#include <arpa/inet.h>
#include <microhttpd.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <exception>

#include "base/log.h"
#include "base/safe_text.h"
#include "web/microhttpd_library.h"

namespace {

// Room for one message of the library.
constexpr std::size_t kLibraryMessageBytes = 512;

constexpr char kTextType[] = "text/plain; charset=utf-8";

// The server's own polling thread, with an inter-thread channel: a stop wakes that
// thread at once. Without it the thread learns of a stop only from its listening
// socket, which it no longer watches while every connection slot is taken, and so
// only when its wait (up to the idle timeout) ends.
constexpr unsigned kDaemonFlags = MHD_USE_EPOLL_INTERNAL_THREAD | MHD_USE_ITC | MHD_USE_ERROR_LOG;

MHD_Result on_request(void* cls, MHD_Connection* connection, const char* url, const char* method,
                      const char* /*version*/, const char* /*upload_data*/,
                      std::size_t* /*upload_data_size*/, void** /*request_context*/) {
  return static_cast<http_server*>(cls)->answer(connection, url, method) ? MHD_YES : MHD_NO;
}

void on_connection(void* cls, MHD_Connection* connection, void** /*socket_context*/,
                   MHD_ConnectionNotificationCode code) {
  auto* server = static_cast<http_server*>(cls);
  if (code == MHD_CONNECTION_NOTIFY_STARTED) {
    server->connection_opened(connection);
  } else {
    server->connection_closed(connection);
  }
}

void on_completed(void* cls, MHD_Connection* connection, void** /*request_context*/,
                  MHD_RequestTerminationCode /*code*/) {
  static_cast<http_server*>(cls)->request_finished(connection);
}

// The library's own messages (refused connections, malformed requests) are
// debugging detail: a hostile client must not fill the log.
void on_library_message(void* /*cls*/, const char* format, va_list args) {
  if (!log_enabled(log_level::debug)) return;
  char text[kLibraryMessageBytes];
  std::vsnprintf(text, sizeof text, format, args);
  std::size_t length = std::strlen(text);
  while (length > 0 && (text[length - 1] == '\n' || text[length - 1] == '\r')) text[--length] = 0;
  // The library's messages may quote a client's request: printable only.
  log_printf(log_level::debug, "HTTP: %s", printable_text(std::string_view(text, length)).c_str());
}

MHD_Response* make_response(const http_reply& reply) {
  const microhttpd_functions& library = microhttpd_loaded();
  const std::string_view body =
      reply.use_fixed_body ? reply.fixed_body : std::string_view(reply.body);
  MHD_Response* response = library.create_response_from_buffer(
      body.size(), const_cast<char*>(body.data()),
      reply.use_fixed_body ? MHD_RESPMEM_PERSISTENT : MHD_RESPMEM_MUST_COPY);
  if (response == nullptr) return nullptr;
  if (!reply.content_type.empty()) {
    library.add_response_header(response, MHD_HTTP_HEADER_CONTENT_TYPE,
                                std::string(reply.content_type).c_str());
  }
  library.add_response_header(response, MHD_HTTP_HEADER_CACHE_CONTROL,
                              reply.cacheable ? "max-age=300" : "no-cache");
  library.add_response_header(response, "X-Content-Type-Options", "nosniff");
  return response;
}

// False when the reply could not be made or queued.
bool send_reply(MHD_Connection* connection, const http_reply& reply, const char* allow = nullptr) {
  const microhttpd_functions& library = microhttpd_loaded();
  MHD_Response* response = make_response(reply);
  if (response == nullptr) return false;
  if (allow != nullptr) library.add_response_header(response, MHD_HTTP_HEADER_ALLOW, allow);
  const MHD_Result queued = library.queue_response(connection, reply.status, response);
  library.destroy_response(response);
  return queued == MHD_YES;
}

http_reply text_reply(unsigned status, const char* text) {
  http_reply reply;
  reply.status = status;
  reply.content_type = kTextType;
  reply.body = text;
  return reply;
}

bool parse_ipv4(const char* text, in_addr& address) {
  return text != nullptr && ::inet_pton(AF_INET, text, &address) == 1;
}

// Closing for the library: its thread sees the end of the stream and closes the
// connection itself; the descriptor stays valid until then (it is closed only after
// the close notification has removed it from the list).
void cut_connection(int fd) { ::shutdown(fd, SHUT_RDWR); }

}  // namespace

http_server::~http_server() { stop(); }

bool http_server::start(const char* bind_address, std::uint16_t port, http_router router,
                        std::string& reason) {
  stop();
  sockaddr_in local{};
  local.sin_family = AF_INET;
  local.sin_port = htons(port);
  if (!parse_ipv4(bind_address, local.sin_addr)) {
    reason = "no IPv4 address";
    return false;
  }
  const microhttpd_functions* library = microhttpd(reason);
  if (library == nullptr) return false;
  router_ = std::move(router);
  daemon_ = library->start_daemon(
      kDaemonFlags, port, nullptr, nullptr, &on_request, this,
      MHD_OPTION_SOCK_ADDR, reinterpret_cast<sockaddr*>(&local),
      MHD_OPTION_CONNECTION_LIMIT, kHttpMaxConnections,
      MHD_OPTION_PER_IP_CONNECTION_LIMIT, kHttpMaxConnectionsPerAddress,
      MHD_OPTION_CONNECTION_MEMORY_LIMIT, kHttpConnectionMemoryBytes,
      MHD_OPTION_CONNECTION_TIMEOUT, static_cast<unsigned>(kHttpIdleTimeout.count()),
      MHD_OPTION_LISTEN_BACKLOG_SIZE, kHttpListenBacklog,
      MHD_OPTION_NOTIFY_CONNECTION, &on_connection, this,
      MHD_OPTION_NOTIFY_COMPLETED, &on_completed, this,
      MHD_OPTION_EXTERNAL_LOGGER, &on_library_message, this,
      MHD_OPTION_END);
  if (daemon_ == nullptr) {
    reason = std::strerror(errno);
    return false;
  }
  return true;
}

void http_server::stop() {
  if (daemon_ == nullptr) return;
  microhttpd_loaded().stop_daemon(daemon_);
  daemon_ = nullptr;
  std::lock_guard hold(connections_lock_);
  connections_.clear();
}

bool http_server::answer(MHD_Connection* connection, const char* url, const char* method) {
  const std::string_view verb = method != nullptr ? method : "";
  if (verb != MHD_HTTP_METHOD_GET && verb != MHD_HTTP_METHOD_HEAD) {
    return send_reply(connection, text_reply(MHD_HTTP_METHOD_NOT_ALLOWED, "Method not allowed\n"),
                      "GET, HEAD");
  }
  try {
    return send_reply(connection, router_(url != nullptr ? url : ""));
  } catch (const std::exception&) {
    return send_reply(connection,
                      text_reply(MHD_HTTP_SERVICE_UNAVAILABLE, "Service unavailable\n"));
  }
}

void http_server::connection_opened(MHD_Connection* connection) {
  const MHD_ConnectionInfo* info =
      microhttpd_loaded().get_connection_info(connection, MHD_CONNECTION_INFO_CONNECTION_FD);
  tracked_connection tracked;
  tracked.fd = info != nullptr ? info->connect_fd : -1;
  tracked.since = std::chrono::steady_clock::now();
  try {
    std::lock_guard hold(connections_lock_);
    connections_[connection] = tracked;
    make_room(connection);
  } catch (const std::exception&) {
    // Untracked, the connection still ends by the idle timeout.
  }
}

void http_server::make_room(MHD_Connection* newest) {
  std::size_t open = 0;
  connection_map::iterator oldest = connections_.end();
  for (auto at = connections_.begin(); at != connections_.end(); ++at) {
    if (at->second.cut) continue;
    ++open;
    if (at->first == newest || at->second.fd < 0) continue;
    if (oldest == connections_.end() || at->second.since < oldest->second.since) oldest = at;
  }
  if (open <= kHttpBusyConnections || oldest == connections_.end()) return;
  cut_connection(oldest->second.fd);
  oldest->second.cut = true;
}

void http_server::connection_closed(MHD_Connection* connection) {
  std::lock_guard hold(connections_lock_);
  connections_.erase(connection);
}

void http_server::request_finished(MHD_Connection* connection) {
  std::lock_guard hold(connections_lock_);
  const auto found = connections_.find(connection);
  if (found != connections_.end()) found->second.since = std::chrono::steady_clock::now();
}

void http_server::enforce_deadlines(std::chrono::steady_clock::time_point now) {
  std::lock_guard hold(connections_lock_);
  for (auto& [connection, tracked] : connections_) {
    if (tracked.cut || tracked.fd < 0 || now - tracked.since < kHttpRequestDeadline) continue;
    cut_connection(tracked.fd);
    tracked.cut = true;
  }
}
